// Images that span two memories far apart, the NXP LPC vector checksum
// (--lpc-checksum) and the NXP Kinetis flash configuration warning, run as
// a user would.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "end_to_end/end_to_end_support.h"
#include "end_to_end/image_records.h"
#include "test_util.h"

namespace {

class DeviceTrapsTest : public OvpackTest {};

std::string word(std::uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i)
    bytes += static_cast<char>(value >> (8 * i));
  return bytes;
}

// An LPC vector table whose first seven words sum, by hand, to
// 0x10002000 + 0xc1 + 0xc5 + 0xc7 = 0x1000224d; word 7 as the build left
// it, then the program.
const std::string kLpcImage = word(0x10002000) + word(0xc1) + word(0xc5) + word(0xc7) + word(0) + word(0) +
                              word(0) + word(0xFFFFFFFF) + pattern_bytes(96, 3, 7);

std::string lpc_patched() {
  std::string image = kLpcImage;
  image.replace(0x1C, 4, word(0xefffddb3));  // 2^32 - 0x1000224d
  return image;
}

TEST_F(DeviceTrapsTest, LpcChecksumIsSetInTheDataFile) {
  WriteFile("lpc.bin", kLpcImage);
  WriteFile("lpc.hex", ihex_file_of_runs({{0, kLpcImage}}));
  for (const char* image : {"lpc.bin", "lpc.hex"}) {
    SCOPED_TRACE(image);
    RunResult r = Run({image, "--lpc-checksum"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ(data_file_of(lpc_patched(), 0), ReadFile("ovpack.bin"));
  }
  // --verify --expect patches the expected image the same way.
  RunResult same = Run({"--verify", "ovpack.bin", "--expect=lpc.bin", "--lpc-checksum"});
  EXPECT_EQ(0, same.status) << same.out << same.err;
  RunResult unpatched = Run({"--verify", "ovpack.bin", "--expect=lpc.bin"});
  EXPECT_EQ(1, unpatched.status) << unpatched.out << unpatched.err;
}

// Each refusal: exit 1, its line, and no data file.
TEST_F(DeviceTrapsTest, RefusalsWriteNothing) {
  WriteFile("lpc.bin", kLpcImage);
  WriteFile("short.bin", kLpcImage.substr(0, 31));
  WriteFile("app.hex", ihex_file_of_runs({{0x1000, kLpcImage}}));
  WriteFile("nrf.hex", ihex_file_of_runs({{0x000f8000, pattern_bytes(24576, 1, 7)},
                                          {0x10001014, word(0x000f8000)},
                                          {0x10001018, word(0x000fe000)}}));
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string err;
  } rows[] = {
      {"--lpc-checksum with -a",
       {"lpc.bin", "-a0x1000", "--lpc-checksum"},
       "ovpack: image 'lpc.bin' starts at 0x00001000: --lpc-checksum sets the vector checksum of an image at "
       "address 0, where an LPC boot ROM reads it; leave --lpc-checksum out for an image that the boot ROM "
       "does not start\n"},
      {"--lpc-checksum of an image at 0x1000",
       {"app.hex", "--lpc-checksum"},
       "ovpack: image 'app.hex' starts at 0x00001000: --lpc-checksum sets the vector checksum of an image at "
       "address 0, where an LPC boot ROM reads it; leave --lpc-checksum out for an image that the boot ROM "
       "does not start\n"},
      {"--lpc-checksum of 31 bytes",
       {"short.bin", "--lpc-checksum"},
       "ovpack: image 'short.bin' is 31 bytes long: --lpc-checksum sets the word at 0x0000001c so that the "
       "first 8 words sum to 0, and needs an image of at least 32 bytes; give the whole image, its vector "
       "table included\n"},
      {"an nRF bootloader with its UICR words",
       {"nrf.hex"},
       "ovpack: image 'nrf.hex' spans 0x000f8000..0x1000101c: 267399188 bytes of fill, more than 16777216; "
       "it "
       "spans two memories far apart, 24576 bytes at 0x000f8000..0x000fdfff and 8 bytes at "
       "0x10001014..0x1000101b, and a data file holds one range: --crop=0x000f8000,0x000fe000 keeps the "
       "24576 "
       "bytes below the gap and drops the 8 bytes at 0x10001014..0x1000101b (nRF UICR "
       "0x10001000..0x10001fff: a data file of their own or the device's own tool must program them), or "
       "--crop=0x10001014,0x1000101c keeps the 8 bytes above the gap and drops the 24576 bytes at "
       "0x000f8000..0x000fdfff\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    RunResult r = Run(row.args);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(row.err, r.err);
    ExpectEntries({"lpc.bin", "short.bin", "app.hex", "nrf.hex"});
  }
  // The crop that keeps the bootloader packs it alone.
  RunResult cropped = Run({"nrf.hex", "--crop=0x000f8000,0x000fe000"});
  EXPECT_EQ(0, cropped.status) << cropped.err;
  EXPECT_EQ(data_file_of(pattern_bytes(24576, 1, 7), 0x000f8000), ReadFile("ovpack.bin"));
}

const char kKinetisWarning[] =
    "ovpack: warning: image 'k64.hex' has 0xFF fill at 0x0000040c..0x0000040f, where an NXP Kinetis part "
    "reads its flash configuration field: FSEC=0xFF at 0x0000040c secures the part until a mass erase; give "
    "the image its own bytes at 0x00000400..0x0000040f (the linker's .FlashConfig section) and crop or "
    "exclude "
    "none of them\n";

// A Kinetis-shaped image (stack in RAM, odd reset vector inside it) with
// a gap over the flash configuration field warns, and fails under
// --strict with nothing written; with its own bytes there it packs
// quietly, and so does an image that is no Cortex-M vector table.
TEST_F(DeviceTrapsTest, KinetisFlashConfigurationFill) {
  const std::string vectors = word(0x20030000) + word(0x00000411) + pattern_bytes(0x3F8, 4, 7);
  const std::string program = pattern_bytes(0x100, 5, 7);
  const std::string config = std::string(12, '\xFF') + "\xFE\xFF\xFF\xFF";  // FSEC=0xFE: unsecured
  WriteFile("k64.hex", ihex_file_of_runs({{0, vectors}, {0x410, program}}));
  WriteFile("own.hex", ihex_file_of_runs({{0, vectors}, {0x400, config}, {0x410, program}}));
  WriteFile("avr.hex", ihex_file_of_runs({{0, pattern_bytes(0x400, 6, 7)}, {0x410, program}}));
  const std::vector<std::string> inputs = {"k64.hex", "own.hex", "avr.hex"};

  RunResult strict = Run({"k64.hex", "--strict"});
  EXPECT_EQ(1, strict.status);
  EXPECT_EQ(as_strict_errors(kKinetisWarning), strict.err);
  ExpectEntries(inputs);

  RunResult warned = Run({"k64.hex"});
  EXPECT_EQ(0, warned.status);
  EXPECT_EQ(kKinetisWarning, warned.err);
  EXPECT_EQ(data_file_of(vectors + std::string(16, '\xFF') + program, 0), ReadFile("ovpack.bin"));

  for (const char* quiet : {"own.hex", "avr.hex"}) {
    SCOPED_TRACE(quiet);
    RunResult r = Run({quiet, "--strict"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.err);
  }
  // An --exclude over the image's own bytes puts fill there again.
  RunResult excluded = Run({"own.hex", "--exclude=0x40c,0x410"});
  EXPECT_EQ(0, excluded.status);
  std::string expected = kKinetisWarning;
  expected.replace(expected.find("'k64.hex'"), 9, "'own.hex'");
  EXPECT_EQ(expected, excluded.err);
}

}  // namespace
