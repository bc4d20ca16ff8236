// Checking a data file against everything the writer guarantees.
#ifndef OVPACK_DATA_FILE_VERIFY_H_
#define OVPACK_DATA_FILE_VERIFY_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "data_file/data_file.h"

namespace ovpack {

enum class verify_status { ok, damaged, unreadable };

// One check that failed: the field, and its stored and expected values as
// the dump prints them and, for the numeric fields, as numbers.
struct verify_failure {
  const char* field;
  std::string stored;
  std::string expected;
  uint64_t stored_value = 0;
  uint64_t expected_value = 0;
  bool expected_more = false;  // expected is "more than" expected_value
};

struct verify_result {
  ov52_header header;                    // as stored
  uint64_t image_size = 0;               // the bytes after the header
  uint16_t image_checksum = 0;           // their program checksum
  std::vector<verify_failure> failures;  // in header field order; empty: ok
  // A file longer than any data file is not summed, and one that is not
  // a regular file is read only up to that bound: image_size is then only
  // how far it was read.
  bool image_summed = true;
  bool image_size_known = true;
};

// Checks a data file (none: "ovpack.bin"), in header field order: signature
// "OV52", size 84, the 42 header words adding up to 0xFFFF, version 1, the
// file's length being 84 plus program_size, and the image having the stored
// program_checksum. A file that cannot be read or is shorter than 84 bytes
// is unreadable; *err says why.
verify_status verify_data_file(const char* name, verify_result* result, std::string* err);

// "<name>: ok, ..." for a good file, otherwise one line per failed check,
// "<name>: <field>: stored <value>, expected <value>".
void print_verify_report(const char* name, const verify_result& result, FILE* out);

}  // namespace ovpack

#endif  // OVPACK_DATA_FILE_VERIFY_H_
