#include "data_file/data_file_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "test_util.h"

using namespace ovpack;

namespace {

// An image handed over in pieces of the given sizes, in turn; a failure
// or a changed image on request.
class piece_source : public image_source {
 public:
  piece_source(std::string bytes, std::vector<size_t> pieces) : bytes_(std::move(bytes)), pieces_(pieces) {}

  bool read(unsigned char* data, size_t size, size_t* count, std::string* err) override {
    if (fail_at_ >= 0 && offset_ >= static_cast<size_t>(fail_at_)) {
      *err = "read failed";
      return false;
    }
    size_t piece = pieces_.empty() ? size : pieces_[next_++ % pieces_.size()];
    *count = std::min({size, piece, bytes_.size() - offset_});
    memcpy(data, bytes_.data() + offset_, *count);
    offset_ += *count;
    return true;
  }
  bool finish(std::string* err) override {
    if (changed_)
      *err = "changed";
    return !changed_;
  }

  long fail_at_ = -1;
  bool changed_ = false;

 private:
  std::string bytes_;
  std::vector<size_t> pieces_;
  size_t next_ = 0;
  size_t offset_ = 0;
};

// Sum of the little-endian words of the image, an odd end completed with
// 0xff, the way the device programmer defines it.
uint16_t reference_checksum(const std::string& image) {
  uint32_t sum = 0;
  for (size_t i = 0; i < image.size(); i += 2) {
    unsigned high = i + 1 < image.size() ? static_cast<unsigned char>(image[i + 1]) : 0xFF;
    sum += static_cast<unsigned char>(image[i]) | high << 8;
  }
  return static_cast<uint16_t>(sum);
}

TEST(DataFileWriter, SizeAndChecksumOfImages) {
  // Each byte holds the number of its 512-byte chunk: chunk k adds 256 words
  // of k * 0x0101, 256 k modulo 65536; chunks 0 to 255 add 256 * 32640 =
  // 0x8000, and the last byte (chunk 256, value 0) with its fill 0xff00.
  std::string chunk_numbers;
  for (int i = 0; i < 131073; ++i)
    chunk_numbers.push_back(static_cast<char>(i / 512 & 0xFF));
  std::string counting;  // across several blocks of the writer, odd end
  for (int i = 0; i < 600001; ++i)
    counting.push_back(static_cast<char>(i * 7 + i / 251));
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
      {"several blocks", counting, 600001, reference_checksum(counting)},
  };
  // Whole reads, odd pieces that put every word across two reads, pieces
  // that end one byte short of a block.
  const std::vector<std::vector<size_t>> piecings = {{}, {1}, {3, 1, 4096}, {262143}, {7, 262144}};
  for (const auto& c : cases)
    for (const auto& pieces : piecings) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(pieces.size()) + " piece sizes");
      scratch_directory dir;
      piece_source source(c.image, pieces);
      ov52_header header;
      ov52_header_initialize(&header);
      header.verify_select = 1;
      data_file_writer writer;
      std::string err;
      ASSERT_TRUE(writer.write("out.bin", "image", &source, &header, &err)) << err;
      ASSERT_TRUE(writer.commit(&err)) << err;
      EXPECT_EQ(c.size, header.program_size.get());
      EXPECT_EQ(c.checksum, header.program_checksum.get());
      EXPECT_EQ(0xFFFF, ov52_header_checksum(&header));
      std::string expected(reinterpret_cast<const char*>(&header), sizeof header);
      EXPECT_TRUE(read_file("out.bin") == expected + c.image);
    }
}

TEST(DataFileWriter, FailuresLeaveTheTargetAlone) {
  struct {
    const char* name;
    long fail_at;
    bool changed;
    const char* err;
  } cases[] = {
      {"read fails at once", 0, false, "read failed"},
      {"read fails after a block", 300000, false, "read failed"},
      {"image changed", -1, true, "changed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_directory dir;
    write_file("out.bin", "previous");
    piece_source source(std::string(400000, 'x'), {});
    source.fail_at_ = c.fail_at;
    source.changed_ = c.changed;
    ov52_header header;
    ov52_header_initialize(&header);
    data_file_writer writer;
    std::string err;
    EXPECT_FALSE(writer.write("out.bin", "image", &source, &header, &err));
    EXPECT_EQ(c.err, err);
    EXPECT_EQ("previous", read_file("out.bin"));
    EXPECT_EQ(1,
              std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()));
  }
}

TEST(DataFileWriter, HeaderOnlyWithoutImage) {
  scratch_directory dir;
  ov52_header header;
  ov52_header_initialize(&header);
  std::string err;
  ASSERT_TRUE(create_ovpack(nullptr, "ovpack.bin", &header, &err)) << err;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&header), sizeof header), read_file("ovpack.bin"));
  EXPECT_EQ(0u, header.program_size.get());
}

TEST(DataFileWriter, ReadErrorOfARawImage) {
  scratch_directory dir;
  std::filesystem::create_directory("image");
  write_file("ovpack.bin", "previous");
  ov52_header header;
  ov52_header_initialize(&header);
  std::string err;
  EXPECT_FALSE(create_ovpack("image", "ovpack.bin", &header, &err));
  EXPECT_EQ("cannot read image 'image': Is a directory", err);
  EXPECT_EQ("previous", read_file("ovpack.bin"));
}

}  // namespace
