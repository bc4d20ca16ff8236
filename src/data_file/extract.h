// Writing a data file's image back out, for another flash tool, a
// comparison with a release, or an archive: raw bytes, Intel HEX or
// S-record, at the stored program address. The data file is verified in the
// same pass that writes the image, so the bytes written are the bytes
// checked; a damaged file leaves nothing behind. As with the data file
// writer, run() and commit() are apart so that the report reaches its reader
// before the output is replaced.
#ifndef OVPACK_DATA_FILE_EXTRACT_H_
#define OVPACK_DATA_FILE_EXTRACT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "data_file/verify.h"
#include "image/formats.h"
#include "platform/output_file.h"

namespace ovpack {

struct extract_request {
  const char* data_file = nullptr;
  const char* output = nullptr;
  size_t record_size = 16;   // data bytes a text record
  bool file_digest = false;  // the whole data file's SHA-256 too
};

// The format an output name asks for: .hex, .ihx, .ihex are Intel HEX;
// .s19, .s28, .s37, .srec, .mot are S-record; anything else is raw. False
// for a name that promises a format the extract cannot write (.elf, .uf2),
// with *err the usage error.
bool extract_format_of(const char* output, image_format requested, image_format* format, std::string* err);

class image_extractor {
 public:
  image_extractor();
  ~image_extractor();

  // Verifies the data file and writes its image, in the format
  // extract_format_of chose, into a temporary beside the output. damaged: *result holds the failures and
  // nothing is written; unreadable: *err is the error line (the data file could not be read, or the output
  // not written) and nothing is written.
  verify_status run(const extract_request& request, image_format format, verify_result* result,
                    std::string* err);

  // Bytes written to the output.
  uint64_t written() const;

  // Whether the commit can be expected to replace the output (see
  // output_file::replaceable); on failure what run() wrote is removed.
  bool replaceable(std::string* err);

  // Replaces the output with what run() wrote.
  bool commit(std::string* err);

  // Whether the commit put the output in place (its directory flush may
  // still have failed).
  bool in_place() const;

  // Removes what run() wrote; the output stays as it was.
  void abandon();

 private:
  class writer;
  std::unique_ptr<writer> writer_;
};

}  // namespace ovpack

#endif  // OVPACK_DATA_FILE_EXTRACT_H_
