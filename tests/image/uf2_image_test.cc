/*
 * Checks how the UF2 reader turns blocks into an image, chooses among families and refuses broken
 * files. The tests cut known bytes into blocks with uf2::split, change, join or renumber them, and
 * write the result to a scratch file. What comes back is compared with the bytes before the split,
 * or with the whole error or warning text. The messages name a block by its position in the file
 * and its byte offset, 512 times that position, while the numbers stored in the blocks start again
 * at 0 in each run; both appear in the expected texts and are easy to mix up.
 */
#include "image/uf2_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "image_test_support.h"
#include "uf2_blocks.h"
#include "uf2_test_support.h"

using namespace ovpack;

namespace {

// The expected messages below spell both values out in lower-case hex, so changing a constant
// means changing those texts too.
constexpr uint32_t kFamilyA = 0xE48BFF56;
constexpr uint32_t kFamilyB = 0xE48BFF59;

TEST(Uf2Image, GivesTheRawImageItWasWrittenFrom) {
  scratch_directory dir;
  const std::string raw = pattern_bytes(3000, 41);
  const uint32_t at = 0x10000000;
  // The halves meet at offset 1500, which is no multiple of 256, so the first run ends with a
  // short payload and the second must start at exactly at + 1500.
  const std::string half_a = raw.substr(0, 1500);
  const std::string half_b = raw.substr(1500);
  // A block not for main flash, in the middle of the run and at an
  // address inside the image, whose bytes must not reach it.
  std::vector<uf2::block> with_other = uf2::split(raw, at, 256);
  // Its address lies inside the payload of block 0, so packing it would clash with the image's own
  // bytes. It still takes a number in the run: numbered() is applied after the insertion, and the
  // reader has to count the block while leaving out its data.
  uf2::block other;
  other.flags = uf2::kNotMainFlash;
  other.address = at + 100;
  other.payload = std::string(256, '\x5A');
  with_other.insert(with_other.begin() + 3, other);
  std::vector<uf2::block> reversed = uf2::split(raw, at, 256);
  // Only the addresses run backwards. The blocks are renumbered before they are written, because
  // the reader insists on ascending numbers.
  std::reverse(reversed.begin(), reversed.end());
  uf2::block empty;
  // If this block counted as data, the image would start at 0 instead of 0x10000000.
  empty.address = 0;  // no payload: no data, even at address 0
  std::vector<uf2::block> with_empty = uf2::split(raw, at, 256);
  with_empty.push_back(empty);
  struct shape {
    const char* what;
    std::vector<uf2::block> blocks;
    std::optional<uint32_t> family;
  };
  // The family reported is that of the first block that names one: kFamilyB where the first run
  // names none, kFamilyA where both are present. The last shape covers the same bytes twice, in
  // payloads of 256 and of 100, which is allowed because they agree.
  const shape shapes[] = {
      {"256-byte payloads", uf2::split(raw, at, 256), std::nullopt},
      {"476-byte payloads", uf2::split(raw, at, 476), std::nullopt},
      {"odd payloads", uf2::split(raw, at, 7), std::nullopt},
      {"a block not for main flash", uf2::numbered(with_other), std::nullopt},
      {"an empty block", uf2::numbered(with_empty), std::nullopt},
      {"blocks in reverse address order", uf2::numbered(reversed), std::nullopt},
      {"the family flag", uf2::split(raw, at, 256, kFamilyA), kFamilyA},
      {"the family flag from the second run on",
       joined(uf2::split(half_a, at, 256), uf2::split(half_b, at + 1500, 256, kFamilyB)), kFamilyB},
      {"two runs", joined(uf2::split(half_a, at, 256), uf2::split(half_b, at + 1500, 256)), std::nullopt},
      {"two runs of one family",
       joined(uf2::split(half_a, at, 256, kFamilyA), uf2::split(half_b, at + 1500, 476, kFamilyA)), kFamilyA},
      {"two runs of two families",
       joined(uf2::split(half_a, at, 256, kFamilyA), uf2::split(half_b, at + 1500, 256, kFamilyB)), kFamilyA},
      {"two runs over the same bytes", joined(uf2::split(raw, at, 256), uf2::split(raw, at, 100)),
       std::nullopt},
  };
  for (const shape& s : shapes) {
    SCOPED_TRACE(s.what);
    write_file("app.uf2", uf2::file(s.blocks));
    // No format is named, so each of these files must also be recognized as UF2 by its content.
    read_result got = read_image("app.uf2");
    ASSERT_TRUE(got.ok) << got.err;
    EXPECT_EQ(image_format::uf2, got.format);
    EXPECT_EQ(at, got.start);
    EXPECT_TRUE(got.bytes == raw) << "differs from the raw image";
    EXPECT_EQ(s.family, got.family_id);
  }
}

// The runs lie over the same addresses with the same bytes, so the mixture of families is the only
// thing to report, and the file still opens.
TEST(Uf2Image, WarnsOfASecondFamilyOnce) {
  scratch_directory dir;
  const std::string raw = pattern_bytes(600, 42);
  const std::vector<uf2::block> one = uf2::split(raw, 0x2000, 256, kFamilyA);  // 3 blocks
  write_file("one.uf2", uf2::file(joined(one, one)));
  EXPECT_EQ(std::vector<std::string>{}, warnings_of("one.uf2"));
  // The first run is blocks 0 to 2, the second, with payloads of 300 bytes, blocks 3 and 4, and
  // the third brings yet another family from block 5 on. A single warning is expected, for block
  // 3, where the family first changes.
  write_file("two.uf2", uf2::file(joined(joined(one, uf2::split(raw, 0x2000, 300, kFamilyB)),
                                         uf2::split(raw, 0x2000, 256, 0xD42BA06C))));
  EXPECT_EQ(std::vector<std::string>{"image 'two.uf2': block 3 is for family 0xe48bff59, block 0 for family "
                                     "0xe48bff56: both are packed into one image (pack a UF2 file of one "
                                     "family)"},
            warnings_of("two.uf2"));
}

// --uf2-family packs the blocks of one family alone: those of the others,
// and blocks that name none, are left out, wherever they lie.
TEST(Uf2Image, PacksTheChosenFamilyAlone) {
  // Family A takes blocks 0 to 3 and family B blocks 4 and 5, both from the same address, with the
  // run that names no family behind them at 0x10001000. Any block wrongly kept would either clash
  // at the start or stretch the image.
  scratch_directory dir;
  const uint32_t at = 0x10000000;
  const std::string a = pattern_bytes(1000, 44);
  const std::string b = pattern_bytes(700, 45);
  const std::string none = pattern_bytes(300, 46);
  // Both families at one address, then a run with no family above them.
  write_file("both.uf2",
             uf2::file(joined(joined(uf2::split(a, at, 256, kFamilyA), uf2::split(b, at, 476, kFamilyB)),
                              uf2::split(none, at + 0x1000, 256))));
  struct Case {
    uint32_t family;
    std::string bytes;
  } cases[] = {{kFamilyA, a}, {kFamilyB, b}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    layout_settings settings;
    settings.uf2_family = c.family;
    read_result got = read_image("both.uf2", image_format::automatic, settings);
    ASSERT_TRUE(got.ok) << got.err;
    EXPECT_EQ(at, got.start);
    // The length is compared as well: 1000 bytes for the one family and 700 for the other, so the
    // longer one must not leave a tail on the shorter.
    EXPECT_TRUE(got.bytes == c.bytes) << "not the family's bytes alone";
    EXPECT_EQ(std::optional<uint32_t>(c.family), got.family_id);
  }
  // Without the choice the two put different bytes at one address; the
  // error names the way out with the file's families.
  read_result both = read_image("both.uf2");
  // Blocks 0 and 4 are the first of their families and both start at 0x10000000, so the clash is
  // reported at the first address.
  EXPECT_FALSE(both.ok);
  EXPECT_EQ(
      "image 'both.uf2': block 0 and block 4 put different bytes at 0x10000000; they are of two "
      "families, 0xe48bff56 and 0xe48bff59, at one address: use --uf2-family=0xe48bff56 or "
      "--uf2-family=0xe48bff59",
      both.err);
}

// A family no block has is an error naming those the file has.
TEST(Uf2Image, RefusesAFamilyTheFileLacks) {
  scratch_directory dir;
  const std::string raw = pattern_bytes(600, 47);
  struct Case {
    const char* what;
    std::vector<uf2::block> blocks;
    std::string message;
  } cases[] = {
      {"two families", joined(uf2::split(raw, 0x2000, 256, kFamilyA), uf2::split(raw, 0x4000, 256, kFamilyB)),
       "image 'app.uf2' has no block of family 0x00000001: its blocks are for families 0xe48bff56 and "
       "0xe48bff59 (--uf2-family=0xe48bff56 or --uf2-family=0xe48bff59)"},
      {"one family", uf2::split(raw, 0x2000, 256, kFamilyB),
       "image 'app.uf2' has no block of family 0x00000001: its blocks are for family 0xe48bff59 "
       "(--uf2-family=0xe48bff59)"},
      {"no family", uf2::split(raw, 0x2000, 256),
       "image 'app.uf2' has no block of family 0x00000001: its blocks name no family (leave --uf2-family "
       "out)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("app.uf2", uf2::file(c.blocks));
    layout_settings settings;
    settings.uf2_family = 1;
    read_result got = read_image("app.uf2", image_format::uf2, settings);
    EXPECT_FALSE(got.opened);
    EXPECT_EQ(c.message, got.err);
  }
}

TEST(Uf2Image, RefusesMalformedFilesWithTheBlockAtFault) {
  scratch_directory dir;
  const std::vector<uf2::block> good = uf2::split(pattern_bytes(1024, 43), 0x8000, 256);  // 4 blocks
  // Works on a copy of the good blocks, so each case differs from a readable file by its one
  // change. The index is the position in the file, which the expected message names.
  auto changed = [&](size_t i, auto change) {
    std::vector<uf2::block> blocks = good;
    change(blocks[i]);
    return uf2::file(blocks);
  };
  struct malformed {
    const char* what;
    std::string bytes;
    std::string message;
  };
  // Block 2 starts at 2 * 512 = 0x400.
  const std::string at2 = "image 'app.uf2' block 2 at offset 0x400: ";
  // Where a case needs numbers: 256 bytes from 0xFFFFFF01 have their last byte at 0x100000000, one
  // past the limit. Moving block 3 to 0x800A lays it over block 0, and the first shared address is
  // the one reported. The second run that starts at 1 is patched in the finished file, at byte 20
  // of block 4, where the block's number is stored with its low byte first.
  const malformed cases[] = {
      {"first start magic", changed(2, [](uf2::block& b) { b.magic0 = 0x0A324656; }),
       at2 + "the first start magic is 0x0a324656, not 0x0a324655: not a UF2 block (a UF2 file is whole "
             "512-byte "
             "blocks; was it cut or added to?)"},
      {"second start magic", changed(2, [](uf2::block& b) { b.magic1 = 0; }),
       at2 + "the second start magic is 0x00000000, not 0x9e5d5157: not a UF2 block (a UF2 file is whole "
             "512-byte blocks; was it cut or added to?)"},
      {"end magic", changed(2, [](uf2::block& b) { b.magic_end = 0x0AB16F31; }),
       at2 + "the end magic is 0x0ab16f31, not 0x0ab16f30: not a UF2 block (a UF2 file is whole 512-byte "
             "blocks; was it cut or added to?)"},
      {"payload over 476 bytes", changed(2, [](uf2::block& b) { b.payload_size = 477; }),
       at2 + "payload size 477, more than the 476 bytes a block holds"},
      {"payload over 476 bytes, not for main flash",
       changed(2,
               [](uf2::block& b) {
                 // The size must be checked before the flag makes the reader leave the block out:
                 // this block gives no data and is refused all the same.
                 b.payload_size = 0xFFFFFFFF;
                 b.flags = uf2::kNotMainFlash;
               }),
       at2 + "payload size 4294967295, more than the 476 bytes a block holds"},
      {"a number skipped", changed(2, [](uf2::block& b) { b.number = 3; }),
       at2 + "numbered 3 of 4, expected 2 of 4 in the run that starts at block 0"},
      {"the count changed", changed(2, [](uf2::block& b) { b.count = 5; }),
       at2 + "numbered 2 of 5, expected 2 of 4 in the run that starts at block 0"},
      {"a run that starts at 1", changed(0, [](uf2::block& b) { b.number = 1; }),
       "image 'app.uf2' block 0 at offset 0x0: numbered 1 where a run of blocks starts, with block 0"},
      {"a run of no blocks", changed(0, [](uf2::block& b) { b.count = 0; }),
       "image 'app.uf2' block 0 at offset 0x0: block 0 of a run gives 0 blocks in the run"},
      {"a second run that starts at 1",
       uf2::file(joined(good, uf2::numbered({good[1], good[2]}))).replace(4 * 512 + 20, 1, "\x01"),
       "image 'app.uf2' block 4 at offset 0x800: numbered 1 where a run of blocks starts, with block 0"},
      {"a run cut short", uf2::file({good[0], good[1], good[2]}),
       "image 'app.uf2' block 2 at offset 0x400: the file ends at block 2 of 4 in the run that starts at "
       "block 0; "
       "the blocks after it are missing (was the file cut short?)"},
      {"a second run cut short", uf2::file(joined(good, {good[0]})),
       "image 'app.uf2' block 4 at offset 0x800: the file ends at block 0 of 4 in the run that starts at "
       "block 4; "
       "the blocks after it are missing (was the file cut short?)"},
      {"a length not a multiple of 512", uf2::file(good) + std::string(100, '\0'),
       "image 'app.uf2' block 4 at offset 0x800: the file ends 100 bytes into the block; a UF2 file is whole "
       "512-byte blocks (was it cut short?)"},
      {"a file container", changed(2, [](uf2::block& b) { b.flags = 0x00001000; }),
       at2 + "flagged 0x00001000: it holds a piece of a file, not bytes for flash (unpack the file and pack "
             "that)"},
      {"a payload at 4 GiB", changed(2, [](uf2::block& b) { b.address = 0xFFFFFF01; }),
       at2 + "payload at 0xffffff01..0x100000000 lies at or beyond 4 GiB"},
      {"overlapping payloads that differ", changed(3, [](uf2::block& b) { b.address = 0x8000 + 10; }),
       "image 'app.uf2': block 0 and block 3 put different bytes at 0x0000800a"},
      {"only blocks not for main flash", uf2::file(uf2::numbered({[&] {
         // With its one block left out, the file is well formed and yet has nothing to pack, which
         // is an error rather than an empty image.
         uf2::block b = good[0];
         b.flags = uf2::kNotMainFlash;
         return b;
       }()})),
       "image 'app.uf2' holds no data"},
  };
  for (const malformed& m : cases) {
    SCOPED_TRACE(m.what);
    write_file("app.uf2", m.bytes);
    // The format is given, so detection plays no part and the message comes from the UF2 reader
    // itself.
    read_result got = read_image("app.uf2", image_format::uf2);
    EXPECT_FALSE(got.opened);
    EXPECT_EQ(m.message, got.err);
  }
}

TEST(Uf2Image, IsToldByItsFirstEightBytes) {
  scratch_directory dir;
  // One block is enough, since its first eight bytes are the two start magics that the rows below
  // cut and alter.
  const std::string file = uf2::file(uf2::split("abc", 0x100, 256));
  struct row {
    std::string head;
    image_format format;
  };
  // Both magics are needed in full: seven bytes are too few, the right text with a wrong second
  // word fails, and so does lower-case text before the right second word.
  const row rows[] = {
      {file.substr(0, 8), image_format::uf2},
      {file.substr(0, 7), image_format::raw},
      {"UF2\n" + std::string(4, '\0'), image_format::raw},
      {"uf2\n" + file.substr(4, 4), image_format::raw},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.head);
    EXPECT_EQ(r.format,
              detect_image_format(reinterpret_cast<const unsigned char*>(r.head.data()), r.head.size()));
  }
  image_format format = image_format::raw;
  EXPECT_TRUE(parse_image_format("uf2", &format));
  EXPECT_EQ(image_format::uf2, format);
  // The extension is matched without regard to case.
  EXPECT_EQ(image_format::uf2, named_image_format("BLINK.UF2"));
  EXPECT_STREQ("uf2", image_format_name(image_format::uf2));
  // Named like one, and not one: refused, as the other formats' names are.
  write_file("app.uf2", ":0100000041BE\n:00000001FF\n");
  // The name matters only when the content matches no known format. Intel HEX text in app.uf2
  // opens as Intel HEX, while eight letters under the same name are refused, not silently packed
  // raw.
  opened_image opened;
  std::string err;
  EXPECT_TRUE(open_image("app.uf2", image_format::automatic, {}, &opened, &err)) << err;
  EXPECT_EQ(image_format::intel_hex, opened.format) << "the content decides first";
  write_file("app.uf2", "abcdefgh");
  EXPECT_FALSE(open_image("app.uf2", image_format::automatic, {}, &opened, &err));
  EXPECT_EQ(
      "image 'app.uf2' is named like a UF2 file but does not start like one (UF2\\n and 0x9e5d5157); give "
      "--format=raw to pack it raw",
      err);
}

}  // namespace
