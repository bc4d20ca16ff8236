// Support for the end-to-end tests of the image formats: the records of
// both text formats written here from their definitions, and the data file
// the tool must write for an image. The tools of the field are looked up
// with have_tool() and test images made with pattern_bytes(), both of
// test_util.h.
#ifndef OVPACK_TESTS_END_TO_END_IMAGE_RECORDS_H_
#define OVPACK_TESTS_END_TO_END_IMAGE_RECORDS_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "end_to_end_support.h"
#include "text_records.h"

namespace {

// An Intel HEX record of the type at the 16-bit address, its checksum
// computed, and its line end.
inline std::string ihex_line(unsigned type, unsigned address, const std::string& data,
                             const std::string& end = "\n") {
  return ihex::record(type, address, data) + end;
}

// An S-record S<type> with an address of width bytes, its checksum the
// ones' complement of the sum of count, address and data.
inline std::string srec_line(unsigned type, unsigned width, std::uint32_t address, const std::string& data,
                             const std::string& end = "\n") {
  return srec::record(type, width, address, data) + end;
}

// An Intel HEX file of data runs, each at a 32-bit address: 16 bytes a
// record, each after the type 04 record that reaches it, and the end record.
inline std::string ihex_file_of_runs(const std::vector<std::pair<std::uint32_t, std::string>>& runs) {
  std::string text;
  for (const auto& [address, data] : runs) {
    for (std::size_t i = 0; i < data.size(); i += 16) {
      const std::uint32_t at = address + static_cast<std::uint32_t>(i);
      const std::string upper{static_cast<char>(at >> 24), static_cast<char>(at >> 16)};
      text += ihex_line(4, 0, upper) + ihex_line(0, at & 0xFFFF, data.substr(i, 16));
    }
  }
  return text + ihex_line(1, 0, "");
}

// The program checksum as the data file defines it, computed here: words
// of the image, an odd end completed with 0xFF.
inline std::uint16_t program_checksum_of(std::string image) {
  if (image.size() % 2 != 0)
    image += '\xFF';
  return word_sum(image);
}

inline std::string checksum_line(std::uint16_t checksum) {
  char line[40];
  std::snprintf(line, sizeof line, "program checksum 0x%04x\n", checksum);
  return line;
}

// The data file the tool must write for the image at address, with the
// default settings.
inline std::string data_file_of(const std::string& image, std::uint32_t address) {
  Header h;
  h.program_address = address;
  h.program_size = static_cast<std::uint32_t>(image.size());
  h.program_checksum = program_checksum_of(image);
  return header_bytes(h) + image;
}

// Equal data files, without a dump of megabytes when they are not: the
// sizes, and the first offset where they differ.
inline void expect_same_data_file(const std::string& got, const std::string& expected) {
  EXPECT_EQ(got.size(), expected.size());
  if (got == expected)
    return;
  std::size_t i = 0;
  while (i < got.size() && i < expected.size() && got[i] == expected[i])
    ++i;
  ADD_FAILURE() << "the data file differs from the reference, first at offset " << i;
}

// A run that packed image at address with the default settings: exit 0,
// the image's checksum line, and data_file (what it wrote) as it must be.
inline void expect_packed(const RunResult& r, const std::string& data_file, const std::string& image,
                          std::uint32_t address) {
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(checksum_line(program_checksum_of(image)), r.out);
  expect_same_data_file(data_file, data_file_of(image, address));
}

}  // namespace

#endif  // OVPACK_TESTS_END_TO_END_IMAGE_RECORDS_H_
