// What --verify checks beyond the file being intact: that the settings the
// user gave are the stored ones, and that the stored image is the one the
// user expects. A data file that is intact but not the right one fails the
// same way a damaged one does.
#ifndef OVPACK_DATA_FILE_EXPECTATIONS_H_
#define OVPACK_DATA_FILE_EXPECTATIONS_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data_file/data_file.h"
#include "data_file/verify.h"
#include "image/image.h"

namespace ovpack {

// The header fields an option sets, as bits: the ones a run was given.
enum given_field : uint32_t {
  GIVEN_TARGET_NAME = 1 << 0,      // -t
  GIVEN_TVSRC = 1 << 1,            // -d
  GIVEN_VERIFY = 1 << 2,           // -v
  GIVEN_BUZZER = 1 << 3,           // -b
  GIVEN_PROGRAM_ADDRESS = 1 << 4,  // -a, or an image with addresses
  GIVEN_SERIAL = 1 << 5,           // -i
  GIVEN_SERIAL_ADDRESS = 1 << 6,   // -s
  GIVEN_PASSWORD = 1 << 7,         // -p
};

// Adds a failure, in header field order, for each given field whose stored
// value is not the expected one. The password's failure holds no value.
void check_given_fields(uint32_t given, const ov52_header& expected, verify_result* result);

// Compares the stored image, block by block as verify reads it, with the
// expected image's bytes at the same addresses; at the end adds one "image"
// failure when they differ in any byte or an address holds a byte of only
// one of them. names are the expected image's files, the --expect one
// first; address is where the expected image starts, none for a raw one
// that no -a placed, which lies where the stored image does. An expected
// image that goes on past what a data file can hold (/dev/zero from a
// pipe) fails the comparison there.
class image_comparison : public image_observer {
 public:
  image_comparison(image_source* expected, std::vector<std::string> names, std::optional<uint32_t> address);
  ~image_comparison() override;

  bool start(const ov52_header& header, std::string* err) override;
  bool take(const unsigned char* block, size_t size, std::string* err) override;
  bool finish(verify_result* result, std::string* err) override;

 private:
  void note_differences(uint64_t address, const unsigned char* stored, const unsigned char* expected,
                        size_t size);
  void note_only(uint64_t address, uint64_t count, bool stored);
  bool read_expected(size_t want, size_t* count, std::string* err);

  image_source* expected_;
  std::vector<std::string> names_;
  std::optional<uint32_t> address_;
  std::unique_ptr<unsigned char[]> buffer_;
  uint64_t stored_start_ = 0;
  uint64_t expected_start_ = 0;
  uint64_t compared_ = 0;       // stored bytes taken so far
  uint64_t expected_size_ = 0;  // expected bytes read so far
  bool expected_ended_ = false;
  image_difference diff_;
};

}  // namespace ovpack

#endif  // OVPACK_DATA_FILE_EXPECTATIONS_H_
