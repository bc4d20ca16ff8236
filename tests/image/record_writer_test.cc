#include "image/text/record_writer.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "image_test_support.h"

using namespace ovpack;

namespace {

// What the command prints on standard output.
std::string output_of(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    return text;
  char buffer[4096];
  size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    text.append(buffer, count);
  // pclose gives the command's exit status, so a tool that fails makes the test fail even if it
  // printed something.
  EXPECT_EQ(0, pclose(pipe)) << command;
  return text;
}

// The text a writer makes of the bytes given in pieces of the sizes in
// turn (all at once when pieces is empty), each call's text taken away
// as the tool's file writes do.
template <typename Writer>
std::string written(Writer writer, const std::string& bytes, const std::vector<size_t>& pieces = {}) {
  std::string all;
  std::string text;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t done = 0;
  // The sizes repeat in turn until every byte is given, so a non-empty pieces needs at least one
  // size above 0. Empty bytes never reach add, and finish alone makes the text.
  for (size_t i = 0; done < bytes.size(); ++i) {
    const size_t piece =
        pieces.empty() ? bytes.size() : std::min(pieces[i % pieces.size()], bytes.size() - done);
    writer.add(data + done, piece, &text);
    done += piece;
    all += text;
    text.clear();
  }
  writer.finish(&text);
  return all + text;
}

// Pieces that begin and end records anywhere: empty ones, single bytes,
// and sizes on either side of the largest records.
const std::vector<size_t> kOddPieces = {1, 0, 3, 17, 254, 0, 255, 256, 4099, 7};

std::vector<std::string> lines_of(const std::string& text, const std::string& line_end) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find(line_end, at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "the text does not end with its line end";
      break;
    }
    lines.push_back(text.substr(at, end - at));
    // Catches a stray CR before a plain LF line end, or a mix of the two kinds.
    EXPECT_EQ(std::string::npos, lines.back().find_first_of("\r\n")) << lines.back();
    at = end + line_end.size();
  }
  return lines;
}

unsigned digits_value(const std::string& line, size_t at, size_t count) {
  return static_cast<unsigned>(std::stoul(line.substr(at, count), nullptr, 16));
}

struct srec_info_result {
  std::string header;
  bool has_start = false;
  uint64_t start = 0;
  int ranges = 0;  // of data, first to last when there is one
  uint64_t first = 0;
  uint64_t last = 0;
};

// What srec_info reports: the header, the start address and the data ranges.
srec_info_result srec_info(const std::string& name, const std::string& type) {
  srec_info_result result;
  for (const std::string& line : lines_of(output_of("srec_info '" + name + "' " + type), "\n")) {
    // The prefix is 9 characters and the closing quote one more, hence the 10: Header: "app v1.2"
    // has 18 characters and leaves the 8 of app v1.2.
    if (line.rfind("Header: \"", 0) == 0) {
      result.header = line.substr(9, line.size() - 10);
    } else if (line.rfind("Execution Start Address: ", 0) == 0) {
      result.has_start = true;
      result.start = std::stoull(line.substr(25), nullptr, 16);
    } else if (line.rfind("Data:", 0) == 0 && line.find("none") == std::string::npos) {
      EXPECT_EQ(2, sscanf(line.c_str(), "Data: %" SCNx64 " - %" SCNx64, &result.first, &result.last)) << line;
      ++result.ranges;
    }
  }
  return result;
}

// What objcopy and srec_cat read back from the file: both must give the
// image's bytes, srec_cat with the image moved down from its address to 0.
void expect_read_back(const std::string& name, const std::string& bfd_target, const std::string& srec_type,
                      uint32_t address, const std::string& bytes) {
  // A binary from objcopy starts at the lowest address in the file, so it shows the bytes but not
  // where they lie; the srec_cat output does show that, since the image has to start at 0 after
  // the offset.
  shell("objcopy -I " + bfd_target + " -O binary '" + name + "' objcopy.bin");
  EXPECT_TRUE(read_file("objcopy.bin") == bytes) << "objcopy reads other bytes";
  shell("srec_cat '" + name + "' " + srec_type + " -offset -" + hex_text(address) +
        " -o srec_cat.bin -binary");
  EXPECT_TRUE(read_file("srec_cat.bin") == bytes) << "srec_cat reads other bytes, or at another address";
}

// One image to write in both formats. hex_record and srec_record are the data bytes a full record
// holds; they differ where the formats' largest records do.
struct writer_case {
  const char* what;
  uint32_t address;
  uint64_t size;
  size_t hex_record;
  size_t srec_record;
  const char* srec_type;  // of the data records, which the start record matches
  const char* line_end;
};

// 0x1FFF5 lies 11 bytes below 0x20000, so a 16-byte Intel HEX record there is cut to 11.
// 0xFFFEEE8F + 70001 and 0xFFFE01 + 0x1FF come to 0x100000000 and 0x1000000, so their last bytes
// are at 0xFFFFFFFF and 0xFFFFFF.
const writer_case kCases[] = {
    {"below 64 KiB", 0x100, 1000, 16, 16, "S1", "\n"},
    {"across 64 KiB in the middle of a record", 0x1FFF5, 300, 16, 16, "S2", "\n"},
    {"above 16 MiB, across several 64 KiB", 0x08000003, 200000, 32, 32, "S3", "\n"},
    {"up to 0xFFFFFFFF", 0xFFFEEE8F, 70001, 255, 250, "S3", "\n"},
    {"records of 1 byte", 0x1234, 300, 1, 1, "S1", "\n"},
    {"the largest S1 records, up to 0xFFFF", 0, 0x10000, 255, 252, "S1", "\n"},
    {"the largest S2 records, up to 0xFFFFFF", 0xFFFE01, 0x1FF, 255, 251, "S2", "\n"},
    {"CR LF line ends", 0x2FF00, 5000, 16, 16, "S2", "\r\n"},
};

TEST(IntelHexRecordWriter, ObjcopyAndSrecCatReadBackTheImage) {
  SKIP_WITHOUT("objcopy");
  SKIP_WITHOUT("srec_cat");
  SKIP_WITHOUT("srec_info");
  scratch_directory dir;
  for (const writer_case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = pattern_bytes(c.size, c.address);
    const record_layout layout{c.address, c.size, c.hex_record, c.line_end};
    ASSERT_EQ("", intel_hex_layout_error(layout));
    const std::string text = written(intel_hex_writer(layout), bytes);
    EXPECT_EQ(text, written(intel_hex_writer(layout), bytes, kOddPieces)) << "other text from pieces";

    // Data records are full but where a 64 KiB boundary cuts them and at
    // the image's end; an extended address record only changes the upper bits.
    const std::vector<std::string> lines = lines_of(text, c.line_end);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(":00000001FF", lines.back());
    // A reader starts with upper bits of 0, so an address record that sets 0 at the start would
    // count as needless too.
    unsigned upper = 0;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      const std::string& line = lines[i];
      ASSERT_EQ(':', line[0]) << line;
      const unsigned count = digits_value(line, 1, 2);
      const unsigned offset = digits_value(line, 3, 4);
      const unsigned type = digits_value(line, 7, 2);
      // The colon, count, offset, type and checksum take 1 + 2 + 4 + 2 + 2 = 11 characters, and
      // each data byte two more.
      ASSERT_EQ(11 + 2 * count, line.size()) << line;
      if (type == 4) {
        EXPECT_NE(upper, digits_value(line, 9, 4)) << "needless " << line;
        upper = digits_value(line, 9, 4);
        continue;
      }
      ASSERT_EQ(0u, type) << line;
      ASSERT_LE(offset + count, 0x10000u) << line;
      // A record that ends at 0x10000 may be short, as may the last one before the end record; the
      // others have to be full.
      if (offset + count < 0x10000 && i + 2 < lines.size()) {
        EXPECT_EQ(c.hex_record, count) << line;
      }
    }

    // The range first: bytes at the wrong addresses would have the readers
    // fill gigabytes.
    write_file("image.hex", text);
    const srec_info_result info = srec_info("image.hex", "-intel");
    EXPECT_FALSE(info.has_start) << "a start address record";
    ASSERT_EQ(1, info.ranges);
    ASSERT_EQ(c.address, info.first);
    ASSERT_EQ(c.address + c.size - 1, info.last);
    expect_read_back("image.hex", "ihex", "-intel", c.address, bytes);
  }
}

TEST(SRecordWriter, ObjcopyAndSrecCatReadBackTheImage) {
  SKIP_WITHOUT("objcopy");
  SKIP_WITHOUT("srec_cat");
  SKIP_WITHOUT("srec_info");
  scratch_directory dir;
  for (const writer_case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = pattern_bytes(c.size, c.address);
    const record_layout layout{c.address, c.size, c.srec_record, c.line_end};
    ASSERT_EQ("", srecord_layout_error(layout));
    const std::string text = written(srecord_writer(layout, "app v1.2"), bytes);
    EXPECT_EQ(text, written(srecord_writer(layout, "app v1.2"), bytes, kOddPieces))
        << "other text from pieces";

    const std::vector<std::string> lines = lines_of(text, c.line_end);
    ASSERT_GE(lines.size(), 3u);
    // S1 pairs with S9, S2 with S8 and S3 with S7, so the two digits add up to 10.
    const std::string start_type = std::string("S") + static_cast<char>('0' + 10 - (c.srec_type[1] - '0'));
    EXPECT_EQ("S0", lines.front().substr(0, 2));
    EXPECT_EQ(start_type, lines.back().substr(0, 2));
    const unsigned width = c.srec_type[1] - '0' + 1;
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
      const std::string& line = lines[i];
      ASSERT_EQ(c.srec_type, line.substr(0, 2)) << line;
      const unsigned count = digits_value(line, 2, 2);
      ASSERT_EQ(4 + 2 * count, line.size()) << line;
      // The count includes the address and the checksum byte: an S1 record of 16 data bytes has
      // count 19, and 19 - 2 - 1 = 16. No 64 KiB exception is needed, as each record carries its
      // full address.
      if (i + 2 < lines.size()) {
        EXPECT_EQ(c.srec_record, count - width - 1) << line;
      }
    }

    write_file("image.s19", text);
    const srec_info_result info = srec_info("image.s19", "");
    EXPECT_EQ("app v1.2", info.header);
    EXPECT_TRUE(info.has_start);
    EXPECT_EQ(c.address, info.start);
    ASSERT_EQ(1, info.ranges);
    ASSERT_EQ(c.address, info.first);
    ASSERT_EQ(c.address + c.size - 1, info.last);
    expect_read_back("image.s19", "srec", "", c.address, bytes);
  }
}

// Lines worked out by hand from the formats' definitions.
TEST(IntelHexRecordWriter, WritesTheRecordsAsTheFormatDefinesThem) {
  const std::string bytes = "\x01\x02\x03";
  // The upper half 0x0800 goes into the type 4 record and the data record keeps offset 0x0100. Its
  // checksum: 03 + 01 + 00 + 00 + 01 + 02 + 03 = 0x0A, and 0x100 - 0x0A = 0xF6.
  EXPECT_EQ(":020000040800F2\r\n:03010000010203F6\r\n:00000001FF\r\n",
            written(intel_hex_writer({0x08000100, 3, 16, "\r\n"}), bytes));
  // Nothing but the end record, and no extended address record for the
  // image's upper bits: no data record needs them.
  EXPECT_EQ(":00000001FF\n", written(intel_hex_writer({0x08000000, 0, 16, "\n"}), ""));
}

TEST(SRecordWriter, WritesTheRecordsAsTheFormatDefinesThem) {
  // In the data record 06 + 12 + 34 + 01 + 02 + 03 = 0x52, whose complement is 0xAD; the count 6
  // is 2 address, 3 data and 1 checksum byte.
  EXPECT_EQ("S008000068656C6C6FE3\nS1061234010203AD\nS9031234B6\n",
            written(srecord_writer({0x1234, 3, 16, "\n"}, "hello"), "\x01\x02\x03"));
  // An empty image's start address alone decides the width.
  EXPECT_EQ("S0030000FC\nS8041234565F\n", written(srecord_writer({0x123456, 0, 16, "\n"}, ""), ""));
}

TEST(SRecordWriter, CutsTheHeaderToOneRecord) {
  SKIP_WITHOUT("srec_info");
  scratch_directory dir;
  const std::string header(300, 'h');
  write_file("image.s19", written(srecord_writer({0x10000000, 0, 16, "\n"}, header), ""));
  const srec_info_result info = srec_info("image.s19", "");
  // The count byte reaches 255 and covers 2 address bytes and the checksum, which leaves 252 for
  // the header even though the start address here needs 4 bytes.
  EXPECT_EQ(header.substr(0, 252), info.header);
  EXPECT_EQ(0x10000000u, info.start);
  EXPECT_EQ(0, info.ranges);
}

TEST(IntelHexRecordWriter, RefusesLayoutsTheFormatCannotHold) {
  // The limit is on the last byte, not on address + size: 1 byte at 0xFFFFFFFF fits though the sum
  // is 0x100000000.
  EXPECT_EQ("", intel_hex_layout_error({0xFFFFFFFF, 1, 16, "\n"}));
  EXPECT_EQ("", intel_hex_layout_error({0, uint64_t{1} << 32, 255, "\n"}));
  EXPECT_EQ("the image of 2 bytes at 0xffffffff runs past address 0xffffffff",
            intel_hex_layout_error({0xFFFFFFFF, 2, 16, "\n"}));
  EXPECT_NE("", intel_hex_layout_error({0, (uint64_t{1} << 32) + 1, 16, "\n"}));
  // 0x100 + UINT64_MAX wraps round to 0xFF in 64 bits, so a check that just adds the two would
  // take this layout.
  EXPECT_NE("", intel_hex_layout_error({0x100, UINT64_MAX, 16, "\n"}));
  EXPECT_EQ("the record size is 0, and an Intel HEX record holds 1 to 255 data bytes",
            intel_hex_layout_error({0, 16, 0, "\n"}));
  EXPECT_EQ("the record size is 256, and an Intel HEX record holds 1 to 255 data bytes",
            intel_hex_layout_error({0, 16, 256, "\n"}));
}

TEST(SRecordWriter, RefusesLayoutsTheFormatCannotHold) {
  EXPECT_EQ("the image of 4294967296 bytes at 0x00000001 runs past address 0xffffffff",
            srecord_layout_error({1, uint64_t{1} << 32, 16, "\n"}));
  EXPECT_EQ("", srecord_layout_error({0, uint64_t{1} << 32, 250, "\n"}));
  EXPECT_NE("", srecord_layout_error({0, 16, 0, "\n"}));
  struct sized {
    record_layout layout;
    const char* error;  // of a record one byte larger than the largest
  };
  // The type follows from the last address, or from the start address of an empty image: 0x10000
  // bytes at 0 end at 0xFFFF and fit S1, one more byte needs S2, and 2 bytes at 0xFFFFFF reach
  // 0x1000000 and need S3.
  const sized cases[] = {
      {{0, 0x10000, 252, "\n"}, "the record size is 253, and an S1 record holds 1 to 252 data bytes"},
      {{0, 0x10001, 251, "\n"}, "the record size is 252, and an S2 record holds 1 to 251 data bytes"},
      {{0x10000, 0, 251, "\n"}, "the record size is 252, and an S2 record holds 1 to 251 data bytes"},
      {{0xFFFFFF, 2, 250, "\n"}, "the record size is 251, and an S3 record holds 1 to 250 data bytes"},
  };
  for (const sized& c : cases) {
    record_layout layout = c.layout;
    EXPECT_EQ("", srecord_layout_error(layout));
    ++layout.record_size;
    EXPECT_EQ(c.error, srecord_layout_error(layout));
  }
}

}  // namespace
