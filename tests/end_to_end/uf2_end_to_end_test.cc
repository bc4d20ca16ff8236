// The tool on UF2 images: the data file holds the raw image the test wrote
// the UF2 file from, at its address; the JSON report gives the family ID
// of the blocks and notes the RP2350 placeholder block left out; what is no
// UF2 file is refused with nothing written.
#include <string>
#include <vector>

#include "end_to_end_support.h"
#include "image_records.h"
#include "uf2_blocks.h"

namespace {

// Decimal 3834380118, the form the JSON test looks for. It is past the range of a signed 32-bit
// integer, so the report has to print it unsigned.
constexpr std::uint32_t kRp2040 = 0xE48BFF56;

class Uf2Test : public OvpackTest {};

TEST_F(Uf2Test, PacksThePayloadsAtTheirAddresses) {
  const std::string raw = pattern_bytes(5000, 1, 7);
  const std::uint32_t at = 0x10000000;
  // A block for no flash, over bytes of the image, among the others.
  std::vector<uf2::block> with_other = uf2::split(raw, at, 256, kRp2040);
  uf2::block other;
  other.flags = uf2::kNotMainFlash;
  other.address = at;
  other.payload = std::string(256, '\0');
  with_other.insert(with_other.begin() + 5, other);
  struct Case {
    const char* what;
    std::string name;
    std::vector<uf2::block> blocks;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"blink.uf2", "blink.uf2", uf2::split(raw, at, 256), {}},
      {"the family flag and a block not for main flash", "blink.uf2", uf2::numbered(with_other), {}},
      {"named otherwise, told by its content", "blink.bin", uf2::split(raw, at, 476), {}},
      {"--format=uf2", "blink.img", uf2::split(raw, at, 100), {"--format=uf2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(c.name, uf2::file(c.blocks));
    std::vector<std::string> args = c.args;
    args.push_back(c.name);
    const RunResult r = Run(args);
    EXPECT_EQ("", r.err);
    expect_packed(r, ReadFile("ovpack.bin"), raw, at);
    ExpectEntries({c.name, "ovpack.bin"});
    std::remove(Path(c.name).c_str());
    std::remove(Path("ovpack.bin").c_str());
  }
}

TEST_F(Uf2Test, TheJsonReportGivesTheFamily) {
  const std::string raw = pattern_bytes(600, 2, 7);
  WriteFile("blink.uf2", uf2::file(uf2::split(raw, 0x2000, 256, kRp2040)));
  RunResult r = Run({"--json", "blink.uf2"});
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.out.find("\"image_format\":\"uf2\"")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("\"family_id\":" + std::to_string(kRp2040))) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("\"program_address\":8192")) << r.out;
  // Blocks that name no family: no family in the report.
  WriteFile("blink.uf2", uf2::file(uf2::split(raw, 0x2000, 256)));
  r = Run({"--json", "blink.uf2"});
  EXPECT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.out.find("\"image_format\":\"uf2\"")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("family_id")) << r.out;
}

// A file as pico-sdk 2.x writes it for a Pico 2: the placeholder block the
// chip skips, then 64 blocks of 256 bytes. The data file holds those 16
// KiB at 0x10000000, as the SDK's own .bin; the placeholder is a note of
// the JSON report alone, no warning, and no error under --strict.
TEST_F(Uf2Test, PacksAnRp2350FileWithoutItsPlaceholderBlock) {
  const std::string raw = pattern_bytes(64 * 256, 4, 7);
  const std::uint32_t at = 0x10000000;
  std::vector<uf2::block> blocks = uf2::split(raw, at, 256, uf2::kRp2350ArmS);
  blocks.insert(blocks.begin(), uf2::rp2350_placeholder());
  WriteFile("blink.uf2", uf2::file(blocks));
  RunResult r = Run({"--strict", "blink.uf2"});
  EXPECT_EQ("", r.err);
  expect_packed(r, ReadFile("ovpack.bin"), raw, at);
  r = Run({"--json", "blink.uf2"});
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0, r.status);
  EXPECT_NE(std::string::npos,
            r.out.find("\"notes\":[\"image 'blink.uf2': block 0 is left out: it carries the RP2 ignore-block "
                       "tag 0x9957e304, which the chip skips\"],\"warnings\":[]"))
      << r.out;
  EXPECT_NE(std::string::npos, r.out.find("\"family_id\":" + std::to_string(uf2::kRp2350ArmS))) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("\"program_size\":16384")) << r.out;
  // Without such a block, no notes at all.
  WriteFile("blink.uf2", uf2::file(uf2::split(raw, at, 256, uf2::kRp2350ArmS)));
  r = Run({"--json", "blink.uf2"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(std::string::npos, r.out.find("notes")) << r.out;
}

// The placeholder alone is nothing to pack, and nothing is written. A
// placeholder that holds 0xEF after its tag, where no tag follows, is
// left out all the same.
TEST_F(Uf2Test, PlaceholderBytesAfterTheTagAndAPlaceholderAlone) {
  WriteFile("blink.uf2", uf2::file({uf2::rp2350_placeholder()}));
  RunResult r = Run({"blink.uf2"});
  EXPECT_EQ("ovpack: image 'blink.uf2' holds no data\n", r.err);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("", r.out);
  ExpectEntries({"blink.uf2"});

  uf2::block placeholder = uf2::rp2350_placeholder();
  placeholder.tags = uf2::word(uf2::kIgnoreBlockTag) + std::string(216, '\xEF');
  const std::string raw = pattern_bytes(1024, 5);
  std::vector<uf2::block> blocks = uf2::split(raw, 0x10000000, 256, uf2::kRp2350ArmS);
  blocks.insert(blocks.begin(), placeholder);
  WriteFile("blink.uf2", uf2::file(blocks));
  r = Run({"--strict", "blink.uf2"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_EQ(data_file_of(raw, 0x10000000), ReadFile("ovpack.bin"));
}

TEST_F(Uf2Test, RefusesWhatIsNoUf2FileAndWritesNothing) {
  const std::vector<uf2::block> good = uf2::split(pattern_bytes(1000, 3, 7), 0x4000, 256);
  struct Case {
    const char* what;
    std::string bytes;
    std::string err;
  };
  const Case cases[] = {
      {"other content", "abcdefgh",
       "ovpack: image 'blink.uf2' is named like a UF2 file but does not start like one (UF2\\n and "
       "0x9e5d5157); "
       "give --format=raw to pack it raw\n"},
      {"a file cut short", uf2::file(good).substr(0, 3 * 512 + 200),
       "ovpack: image 'blink.uf2' block 3 at offset 0x600: the file ends 200 bytes into the block; a UF2 "
       "file is "
       "whole 512-byte blocks (was it cut short?)\n"},
      {"a block missing", uf2::file({good[0], good[1], good[3]}),
       "ovpack: image 'blink.uf2' block 2 at offset 0x400: numbered 3 of 4, expected 2 of 4 in the run that "
       "starts at block 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("blink.uf2", c.bytes);
    const RunResult r = Run({"blink.uf2"});
    EXPECT_EQ(c.err, r.err);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    ExpectEntries({"blink.uf2"});
  }
}

}  // namespace
