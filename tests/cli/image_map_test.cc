// The text picture of --map: columns lined up over every piece, sizes
// right-aligned with their word, names escaped as report lines show them,
// and the stored image of a data file as one piece after its header.
#include "cli/image_map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace ovpack;

namespace {

// Covers start up to but not including end, so 0x100 to 0x101 is one byte. An empty place leaves
// the last column off the line.
image_piece data(uint64_t start, uint64_t end, const char* file, const char* place) {
  return {image_piece::kind::data, start, end, {file, place}};
}

// File and place stay empty here: the last column of such a line is worded from the kind alone.
image_piece gap(image_piece::kind what, uint64_t start, uint64_t end) {
  return {what, start, end, {}};
}

TEST(ImageMapText, ColumnsLineUp) {
  struct row {
    const char* what;
    std::vector<image_piece> pieces;
    std::string text;
  };
  // Each expected text has its own column widths, set by the widest entry among its pieces. The
  // fill size is 0x2000 - 0x101 = 7935, and "byte" is followed by one more blank than "bytes" so
  // that the names stay in line. In the third row the end 0x100000000 has a ninth digit, so the
  // shorter range above it gets one blank more.
  const row rows[] = {
      {"no pieces", {}, ""},
      {"data, fill and padding",
       {data(0x100, 0x101, "boot.hex", "line 2"), gap(image_piece::kind::fill, 0x101, 0x2000),
        data(0x2000, 0x2010, "application.hex", "lines 2-3"),
        gap(image_piece::kind::padding, 0x2010, 0x4000)},
       "0x00000100..0x00000101     1 byte   boot.hex         line 2\n"
       "0x00000101..0x00002000  7935 bytes  fill 0xFF\n"
       "0x00002000..0x00002010    16 bytes  application.hex  lines 2-3\n"
       "0x00002010..0x00004000  8176 bytes  padding 0xFF up to --pad-to\n"},
      {"an end at the top of the address space is nine digits",
       {data(0xFFFFFF00, 0xFFFFFFF0, "a.bin", "offsets 0x0-0xef"),
        gap(image_piece::kind::padding, 0xFFFFFFF0, 0x100000000)},
       "0xffffff00..0xfffffff0   240 bytes  a.bin  offsets 0x0-0xef\n"
       "0xfffffff0..0x100000000   16 bytes  padding 0xFF up to --pad-to\n"},
      {"a name is escaped, and one without a place ends the line",
       {data(0, 2, "new\nline.hex", "line 1"), data(2, 4, "x.bin", "")},
       "0x00000000..0x00000002  2 bytes  new\\012line.hex  line 1\n"
       "0x00000002..0x00000004  2 bytes  x.bin\n"},
  };
  for (const row& r : rows)
    EXPECT_EQ(r.text, map_lines(r.pieces)) << r.what;
}

ov52_header header_at(uint32_t address, uint32_t size, uint16_t checksum) {
  ov52_header h{};
  h.program_address.set(address);
  h.program_size.set(size);
  h.program_checksum.set(checksum);
  return h;
}

TEST(ImageMapText, StoredImageIsOnePieceAfterTheHeader) {
  // In the stored file the image starts at offset 0x54, after the header, so its last byte is at
  // 0x54 + 0x130 - 1 = 0x183. A raw image starts at offset 0 and ends at 0x12f. The range shown
  // excludes its end; the offsets include theirs.
  const ov52_header header = header_at(0x08000000, 0x130, 0x1234);
  EXPECT_EQ("0x08000000..0x08000130  304 bytes  line3.ovp  offsets 0x54-0x183\n",
            map_lines(stored_image_pieces("line3.ovp", header)));
  EXPECT_EQ("0x08000000..0x08000130  304 bytes  app.bin  offsets 0x0-0x12f\n",
            map_lines(raw_image_pieces("app.bin", header)));
  EXPECT_EQ("0x00000010..0x00000011  1 byte   line3.ovp  offset 0x54\n",
            map_lines(stored_image_pieces("line3.ovp", header_at(0x10, 1, 0))));
  // A size of zero gives no piece at all, since there is no last offset to name.
  EXPECT_TRUE(stored_image_pieces("line3.ovp", header_at(0x10, 0, 0)).empty());
  EXPECT_TRUE(raw_image_pieces("app.bin", header_at(0x10, 0, 0)).empty());
}

std::string summary_of(const ov52_header& header) {
  FILE* out = tmpfile();
  EXPECT_NE(out, nullptr);
  print_map_summary(header, out);
  // The stream was just written to, so it must be repositioned before it is read. fgets keeps the
  // newline, which is why the expected lines end in one.
  rewind(out);
  char line[200] = {};
  EXPECT_NE(fgets(line, sizeof line, out), nullptr);
  fclose(out);
  return line;
}

TEST(ImageMapText, LastLineHoldsTheStoredChecksum) {
  EXPECT_EQ("program address 0x08000000, size 304 bytes, program checksum 0x1234\n",
            summary_of(header_at(0x08000000, 304, 0x1234)));
  EXPECT_EQ("program address 0x00000010, size 1 byte, program checksum 0xff5a\n",
            summary_of(header_at(0x10, 1, 0xff5a)));
}

}  // namespace
