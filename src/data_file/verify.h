// Checking a data file against everything the writer guarantees.
#ifndef OVPACK_DATA_FILE_VERIFY_H_
#define OVPACK_DATA_FILE_VERIFY_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/digest.h"
#include "data_file/data_file.h"

namespace ovpack {

enum class verify_status { ok, damaged, unreadable };

// One check that failed: the field, and its stored and expected values as
// the dump prints them and, for the numeric fields, as numbers.
struct verify_failure {
  // How the values show in a JSON report.
  enum class kind {
    number,  // stored_value and expected_value
    text,    // stored and expected, as strings
    secret,  // neither: the password's value is never shown
    image,   // the image against an expected one; see image_difference
  };
  const char* field;
  std::string stored;
  std::string expected;
  uint64_t stored_value = 0;
  uint64_t expected_value = 0;
  bool expected_more = false;  // expected is "more than" expected_value
  kind shown_as = kind::number;
};

// Bytes at consecutive addresses.
struct byte_span {
  uint64_t start = 0;
  uint64_t count = 0;
};

// Where a data file's image and an expected one part: the first address at
// which they differ and how many bytes differ, a byte that only one of the
// two has counting as one. Bytes are compared at equal addresses; when the
// two images start at different ones, the report tells the addresses both
// have from those only one has, which lie below and above them.
struct image_difference {
  std::string expected_name;  // the --expect file, as the JSON report names it
  uint64_t first_address = 0;
  uint64_t count = 0;
  bool starts_differ = false;
  byte_span both;  // the addresses both images have
  uint64_t differing_in_both = 0;
  uint64_t first_in_both = 0;
  byte_span below;            // only one image has these ...
  bool below_stored = false;  // ... the stored one, or the expected one
  byte_span above;
  bool above_stored = false;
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
  // The digests of what was read: the image after the header, and, when
  // asked for, the whole file. Not made for a file judged by its size alone.
  bool digested = false;
  sha256_value image_sha256{};
  uint32_t image_crc32 = 0;
  bool file_digested = false;
  sha256_value file_sha256{};
  image_difference image_diff;  // with a failure of kind image
};

// What else sees the image as it is read: an extract writing it out, a
// comparison with an expected image. The blocks come in order; false ends
// the read, with *err the error line.
class image_observer {
 public:
  virtual ~image_observer() = default;
  // With the header, before the first block.
  virtual bool start(const ov52_header& header, std::string* err) = 0;
  virtual bool take(const unsigned char* block, size_t size, std::string* err) = 0;
  // After the last block, with the checks made so far in *result.
  virtual bool finish(verify_result* result, std::string* err) = 0;
};

struct verify_options {
  bool file_digest = false;  // also the SHA-256 of the whole file
  image_observer* observer = nullptr;
};

// Checks the named data file, in header field order: signature
// "OV52", size 84, the 42 header words adding up to 0xFFFF, version 1, the
// file's length being 84 plus program_size, and the image having the stored
// program_checksum. A file that cannot be read or is shorter than 84 bytes
// is unreadable; *err says why, as it does when the observer fails.
verify_status verify_data_file(const char* name, const verify_options& options, verify_result* result,
                               std::string* err);

// "<name>: ok, ..." with the image's SHA-256 for a good file, otherwise one line per failed check,
// "<name>: <field>: stored <value>, expected <value>".
void print_verify_report(const char* name, const verify_result& result, FILE* out);

}  // namespace ovpack

#endif  // OVPACK_DATA_FILE_VERIFY_H_
