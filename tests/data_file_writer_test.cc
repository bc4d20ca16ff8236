#include "data_file_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "test_util.h"

namespace {

// The image goes through a real stream, as the writer reads it.
image_status measure(const std::string& image, ov52_header* header) {
  FILE* file = tmpfile();
  fwrite(image.data(), 1, image.size(), file);
  rewind(file);
  image_status status = program_property(file, header);
  fclose(file);
  return status;
}

TEST(ProgramProperty, SizeAndChecksumOfImages) {
  // Each byte holds the number of its 512-byte chunk: chunk k adds 256 words
  // of k * 0x0101, 256 k modulo 65536; chunks 0 to 255 add 256 * 32640 =
  // 0x8000, and the last byte (chunk 256, value 0) with its fill 0xff00.
  std::string chunk_numbers;
  for (int i = 0; i < 131073; ++i)
    chunk_numbers.push_back(static_cast<char>(i / 512 & 0xFF));
  struct {
    const char* name;
    std::string image;
    uint32_t size;
    uint16_t checksum;
  } cases[] = {
      {"empty", "", 0, 0x0000},
      {"even", "ab", 2, 0x6261},
      {"odd gets 0xff as high byte", "abc", 3, 0x61c4},
      {"one whole chunk, no fill", std::string(512, '\x01'), 512, 0x0100},
      {"fill after a whole chunk", std::string(513, '\0'), 513, 0xff00},
      {"odd across chunks", std::string(1025, '\x02'), 1025, 0x0302},  // 512 words of 0x0202, then 0xff02
      {"one byte past a 128 KiB read", chunk_numbers, 131073, 0x7f00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ov52_header header;
    ov52_header_initialize(&header);
    ASSERT_EQ(image_status::ok, measure(c.image, &header));
    EXPECT_EQ(c.size, header.program_size.get());
    EXPECT_EQ(c.checksum, header.program_checksum.get());
  }
}

TEST(ProgramProperty, ReadErrorLeavesFieldsAlone) {
  scratch_directory dir;
  std::filesystem::create_directory("image");
  FILE* file = fopen("image", "rb");
  ASSERT_NE(nullptr, file);
  ov52_header header;
  ov52_header_initialize(&header);
  header.program_size.set(7);
  EXPECT_EQ(image_status::read_error, program_property(file, &header));
  fclose(file);
  EXPECT_EQ(7u, header.program_size.get());
}

}  // namespace
