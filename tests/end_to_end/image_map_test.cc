// --map: the layout of the image after every choice, printed by the tool
// and held here against texts written by hand from the rule: one line a
// piece in address order (range with its end exclusive, size, file and
// place), a line for each gap and for the padding, then the program
// address, the size and the program checksum the data file's header holds.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "end_to_end_support.h"
#include "image_records.h"
#include "uf2_blocks.h"

namespace {

// An Intel HEX file of data at base: its type 04 record on line 1, then 16
// data bytes a line from line 2 on, then the end record.
std::string hex_file(std::uint32_t base, const std::string& data) {
  std::string text =
      ihex_line(4, 0, std::string{static_cast<char>(base >> 24), static_cast<char>(base >> 16)});
  for (std::size_t at = 0; at < data.size(); at += 16)
    text += ihex_line(0, (base + at) & 0xFFFF, data.substr(at, 16));
  return text + ihex_line(1, 0, "");
}

std::string hex4(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", value);
  return text;
}

// The map's last line for an image at address, its checksum computed here.
std::string summary(std::uint32_t address, const std::string& image) {
  char text[80];
  std::snprintf(text, sizeof text, "program address 0x%08x, size %zu %s, ", address, image.size(),
                image.size() == 1 ? "byte" : "bytes");
  return text + std::string("program checksum ") + hex4(program_checksum_of(image)) + "\n";
}

// The program checksum field of a data file's header, bytes 32 and 33.
std::uint16_t stored_checksum(const std::string& data_file) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(data_file.at(32)) |
                                    static_cast<unsigned char>(data_file.at(33)) << 8);
}

std::string ff(std::size_t n) {
  return std::string(n, '\xFF');
}

class ImageMapTest : public OvpackTest {
 protected:
  void SetUp() override {
    OvpackTest::SetUp();
    // A bootloader of 64 bytes (lines 2-5) and an application of 48 bytes
    // (lines 2-4) 0xC0 bytes above its end.
    WriteFile("boot.hex", hex_file(0x08000000, boot_));
    WriteFile("app.hex", hex_file(0x08000100, app_));
  }

  const std::string boot_ = pattern_bytes(64, 1, 7);
  const std::string app_ = pattern_bytes(48, 2, 7);
};

TEST_F(ImageMapTest, MergeWithAGapShowsEachFileAndTheFill) {
  const RunResult r = Run({"boot.hex", "--add=app.hex", "--map"});
  const std::string image = boot_ + ff(0xC0) + app_;
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(
      "0x08000000..0x08000040   64 bytes  boot.hex  lines 2-5\n"
      "0x08000040..0x08000100  192 bytes  fill 0xFF\n"
      "0x08000100..0x08000130   48 bytes  app.hex   lines 2-4\n" +
          summary(0x08000000, image),
      r.out);
  const std::string written = ReadFile("ovpack.bin");
  expect_same_data_file(written, data_file_of(image, 0x08000000));
  // The checksum the map shows is the one the header stores.
  EXPECT_NE(r.out.find("program checksum " + hex4(stored_checksum(written)) + "\n"), std::string::npos);
}

// The choices cut pieces; the data file is the one a run without --map
// writes.
TEST_F(ImageMapTest, ChoicesCutThePieces) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string map;
    std::uint32_t address;
    std::string image;
  };
  const std::vector<Case> cases = {
      {"--exclude takes line 3 out of the bootloader",
       {"boot.hex", "--add=app.hex", "--exclude=0x08000010,0x08000020"},
       "0x08000000..0x08000010   16 bytes  boot.hex  line 2\n"
       "0x08000010..0x08000020   16 bytes  fill 0xFF\n"
       "0x08000020..0x08000040   32 bytes  boot.hex  lines 4-5\n"
       "0x08000040..0x08000100  192 bytes  fill 0xFF\n"
       "0x08000100..0x08000130   48 bytes  app.hex   lines 2-4\n",
       0x08000000,
       boot_.substr(0, 16) + ff(16) + boot_.substr(32) + ff(0xC0) + app_},
      {"--crop cuts both ends inside records",
       {"boot.hex", "--add=app.hex", "--crop=0x08000038,0x08000118"},
       "0x08000038..0x08000040    8 bytes  boot.hex  line 5\n"
       "0x08000040..0x08000100  192 bytes  fill 0xFF\n"
       "0x08000100..0x08000118   24 bytes  app.hex   lines 2-3\n",
       0x08000038,
       boot_.substr(56) + ff(0xC0) + app_.substr(0, 24)},
      {"-a below the data fills from the program address",
       {"boot.hex", "-a0x07fffff0"},
       "0x07fffff0..0x08000000  16 bytes  fill 0xFF\n"
       "0x08000000..0x08000040  64 bytes  boot.hex  lines 2-5\n",
       0x07FFFFF0,
       ff(16) + boot_},
      {"--pad-to has its own line",
       {"app.hex", "--pad-to=0x08000200"},
       "0x08000100..0x08000130   48 bytes  app.hex  lines 2-4\n"
       "0x08000130..0x08000200  208 bytes  padding 0xFF up to --pad-to\n",
       0x08000100,
       app_ + ff(0xD0)},
      {"an image one byte long",
       {"one.hex"},
       "0x00000010..0x00000011  1 byte   one.hex  line 1\n",
       0x10,
       "\x5a"},
      {"a raw image at -a, by its offsets",
       {"raw.bin", "-a0x2000"},
       "0x00002000..0x00002005  5 bytes  raw.bin  offsets 0x0-0x4\n",
       0x2000,
       "flash"},
      {"a raw image merged in",
       {"app.hex", "--add=raw.bin@0x08000130"},
       "0x08000100..0x08000130  48 bytes  app.hex  lines 2-4\n"
       "0x08000130..0x08000135   5 bytes  raw.bin  offsets 0x0-0x4\n",
       0x08000100,
       app_ + "flash"},
      {"a UF2 file's blocks",
       {"app.uf2"},
       "0x10000000..0x10000300  768 bytes  app.uf2  blocks 0-2\n",
       0x10000000,
       pattern_bytes(768, 3, 7)},
  };
  WriteFile("one.hex", ihex_line(0, 0x10, "\x5a") + ihex_line(1, 0, ""));
  WriteFile("raw.bin", "flash");
  WriteFile("app.uf2", uf2::file(uf2::split(pattern_bytes(768, 3, 7), 0x10000000, 256)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(Path("ovpack.bin").c_str());
    std::vector<std::string> args = c.args;
    args.push_back("--map");
    const RunResult r = Run(args);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(c.map + summary(c.address, c.image), r.out);
    expect_same_data_file(ReadFile("ovpack.bin"), data_file_of(c.image, c.address));
  }
}

TEST_F(ImageMapTest, ElfSectionsAreNamed) {
  if (!have_tool("arm-none-eabi-as") || !have_tool("arm-none-eabi-ld"))
    GTEST_SKIP() << "the arm-none-eabi binutils are needed (Debian: binutils-arm-none-eabi)";
  // .text and .rodata side by side, .cfg after a gap.
  WriteFile("app.s",
            ".text\n.word 1, 2, 3, 4\n.section .rodata\n.word 5, 6\n"
            ".section .cfg, \"a\"\n.word 7\n");
  WriteFile("app.ld",
            "SECTIONS { .text 0x08000000 : { *(.text) }\n .rodata : { *(.rodata) }\n"
            " .cfg 0x08000100 : { *(.cfg) } }\n");
  ASSERT_EQ(
      0, std::system(("cd '" + Path("") +
                      "' && arm-none-eabi-as -o app.o app.s && arm-none-eabi-ld -T app.ld -o app.elf app.o")
                         .c_str()));
  const RunResult r = Run({"app.elf", "--map"});
  auto words = [](std::vector<std::uint32_t> values) {
    std::string bytes;
    for (std::uint32_t v : values)
      put_le(bytes, v, 4);
    return bytes;
  };
  const std::string image = words({1, 2, 3, 4, 5, 6}) + ff(0x100 - 24) + words({7});
  EXPECT_EQ("", r.err);
  EXPECT_EQ(
      "0x08000000..0x08000010   16 bytes  app.elf  section '.text'\n"
      "0x08000010..0x08000018    8 bytes  app.elf  section '.rodata'\n"
      "0x08000018..0x08000100  232 bytes  fill 0xFF\n"
      "0x08000100..0x08000104    4 bytes  app.elf  section '.cfg'\n" +
          summary(0x08000000, image),
      r.out);
  expect_same_data_file(ReadFile("ovpack.bin"), data_file_of(image, 0x08000000));
}

// --output names the data file on the map's last line, as on the checksum
// line; -q leaves the map whole, since it was asked for; a run without an
// image has a map of the header alone.
TEST_F(ImageMapTest, LastLineStandsInForTheChecksumLine) {
  RunResult r = Run({"app.hex", "--map", "-q", "--output=app.ovp"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("0x08000100..0x08000130  48 bytes  app.hex  lines 2-4\napp.ovp: " + summary(0x08000100, app_),
            r.out);
  EXPECT_EQ(hex4(stored_checksum(ReadFile("app.ovp"))), hex4(program_checksum_of(app_)));
  r = Run({"--map"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(kNoImageWarning, r.err);
  EXPECT_EQ("program address 0x00000000, size 0 bytes, program checksum 0x0000\n", r.out);
}

// The stored image of a data file read back is one piece, at the offsets
// after the 84-byte header.
TEST_F(ImageMapTest, ReadBackModesShowTheStoredImage) {
  ASSERT_EQ(0, Run({"boot.hex", "--add=app.hex"}).status);
  const std::string image = boot_ + ff(0xC0) + app_;
  WriteFile("image.ref", image);
  const std::string map =
      "0x08000000..0x08000130  304 bytes  ovpack.bin  offsets 0x54-0x183\n" + summary(0x08000000, image);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string report;  // before the map
  };
  const std::vector<Case> cases = {
      {"-c", {"-c", "--map"}, ""},
      {"--verify",
       {"--verify", "--map", "ovpack.bin"},
       "ovpack.bin: ok, program size 304, program checksum " + hex4(program_checksum_of(image)) +
           ", image SHA-256 " + Sha256Sum("image.ref") + "\n"},
      {"--extract",
       {"--extract", "--map", "ovpack.bin", "--output=back.bin"},
       "back.bin: a raw image, 304 bytes, image SHA-256 " + Sha256Sum("image.ref") + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = Run(c.args);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(c.report + map, r.out);
  }
  EXPECT_EQ(image, ReadFile("back.bin"));
  const RunResult dump = Run({"--check", "--map"});
  EXPECT_EQ(0, dump.status);
  ASSERT_GE(dump.out.size(), map.size());
  EXPECT_EQ(map, dump.out.substr(dump.out.size() - map.size()));
  EXPECT_EQ(0u, dump.out.find("struct ov52_header {\n"));
}

// With --json the pieces are the report's "map", before its "warnings",
// and standard output holds the one line of the report alone.
TEST_F(ImageMapTest, JsonReportHoldsThePieces) {
  const RunResult r = Run({"boot.hex", "--add=app.hex", "--pad-to=0x08000140", "--map", "--json"});
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0, r.status);
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ('{', r.out.front());
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line";
  const std::string tail =
      "\"map\":["
      "{\"start\":134217728,\"end\":134217792,\"size\":64,\"kind\":\"data\",\"from\":\"boot.hex\","
      "\"place\":\"lines 2-5\"},"
      "{\"start\":134217792,\"end\":134217984,\"size\":192,\"kind\":\"fill\",\"from\":null,\"place\":null},"
      "{\"start\":134217984,\"end\":134218032,\"size\":48,\"kind\":\"data\",\"from\":\"app.hex\","
      "\"place\":\"lines 2-4\"},"
      "{\"start\":134218032,\"end\":134218048,\"size\":16,\"kind\":\"padding\",\"from\":null,\"place\":null}"
      "],\"warnings\":[]}\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(tail, r.out.substr(r.out.size() - tail.size()));
  const std::string image = boot_ + ff(0xC0) + app_ + ff(16);
  EXPECT_NE(r.out.find("\"program_checksum\":" + std::to_string(program_checksum_of(image)) + ","),
            std::string::npos);
  EXPECT_EQ(program_checksum_of(image), stored_checksum(ReadFile("ovpack.bin")));
}

// The pieces are printed once the layout is known, before the image is
// written; the last line, with the checksum, only once it has been: a write
// that fails leaves the pieces and no checksum.
TEST_F(ImageMapTest, FailedWriteShowsNoChecksum) {
  if (has_runner())
    GTEST_SKIP() << "a file size limit would hold the runner too";
  RunOptions options;
  options.file_size_limit = 100;
  const RunResult r = Run({"boot.hex", "--add=app.hex", "--map"}, options);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(
      "0x08000000..0x08000040   64 bytes  boot.hex  lines 2-5\n"
      "0x08000040..0x08000100  192 bytes  fill 0xFF\n"
      "0x08000100..0x08000130   48 bytes  app.hex   lines 2-4\n",
      r.out);
  EXPECT_NE(r.err.find("ovpack: "), std::string::npos);
  ExpectEntries({"app.hex", "boot.hex"});
}

}  // namespace
