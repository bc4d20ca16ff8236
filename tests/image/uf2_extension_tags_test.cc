// The UF2 reader on extension tags: blocks tagged "ignore block", as
// pico-sdk 2.x puts one first in every RP2350 file, are left out of the
// image and the numbering with a note; words that are no tags end the walk.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "image/uf2_image.h"
#include "image_test_support.h"
#include "uf2_blocks.h"
#include "uf2_test_support.h"

using namespace ovpack;
using namespace std::string_literals;

namespace {

// An RP2350 file as pico-sdk 2.x writes it: the placeholder block, tagged
// "ignore block", then the image's own run. The placeholder is left out of
// the image and of the numbering, and only the report's notes name it.
TEST(Uf2Image, LeavesOutBlocksTaggedIgnoreBlock) {
  scratch_directory dir;
  const uint32_t at = 0x10000000;
  const std::string raw = pattern_bytes(64 * 256, 48);
  const std::vector<uf2::block> run = uf2::split(raw, at, 256, uf2::kRp2350ArmS);
  const uf2::block placeholder = uf2::rp2350_placeholder();
  const std::string one =
      "image 'app.uf2': block 0 is left out: it carries the RP2 ignore-block tag "
      "0x9957e304, which the chip skips";
  // A tagged block inside a run, numbered as anything: the numbers go on
  // around it.
  std::vector<uf2::block> inside = run;
  uf2::block stray = placeholder;
  stray.number = 77;
  stray.count = 1000;
  stray.address = at + 512;  // over the image's bytes, which it must not change
  inside.insert(inside.begin() + 10, stray);
  // Other tags (each 4-byte aligned, sizes not multiples of 4) before it,
  // after a payload of odd size.
  std::vector<uf2::block> odd = uf2::split(raw, at, 255, uf2::kRp2350ArmS);
  uf2::block tagged = placeholder;
  tagged.payload = std::string(7, '\xEF');
  tagged.tags = uf2::word(0x650D9D09) + "v1.2x\0\0\0"s + uf2::word(0x9FC7BC05) + "z\0\0\0"s +
                uf2::word(uf2::kIgnoreBlockTag) + uf2::word(0);
  odd.insert(odd.begin(), tagged);
  // Well-formed tags of other types leave a block packed as ever.
  std::vector<uf2::block> described = run;
  for (uf2::block& b : described) {
    b.flags |= uf2::kExtensionTags;
    b.tags = uf2::word(0x650D9D08) + "desc"s + uf2::word(0);
  }
  struct shape {
    const char* what;
    std::vector<uf2::block> blocks;
    uint32_t family;
    std::vector<std::string> notes;
  };
  const shape shapes[] = {
      {"the placeholder, then 64 blocks", joined({placeholder}, run), uf2::kRp2350ArmS, {one}},
      {"RISC-V blocks", joined({placeholder}, uf2::split(raw, at, 256, 0xE48BFF5A)), 0xE48BFF5A, {one}},
      {"a tagged block inside a run",
       inside,
       uf2::kRp2350ArmS,
       {"image 'app.uf2': block 10 is left out: it carries the RP2 ignore-block tag 0x9957e304, which the "
        "chip skips"}},
      {"two placeholders",
       joined({placeholder, placeholder}, run),
       uf2::kRp2350ArmS,
       {"image 'app.uf2': 2 blocks are left out, the first block 0: they carry the RP2 ignore-block tag "
        "0x9957e304, which the chip skips"}},
      {"other tags before it, after an odd payload", odd, uf2::kRp2350ArmS, {one}},
      {"tags of other types alone", described, uf2::kRp2350ArmS, {}},
  };
  for (const shape& s : shapes) {
    SCOPED_TRACE(s.what);
    write_file("app.uf2", uf2::file(s.blocks));
    read_result got = read_image("app.uf2");
    ASSERT_TRUE(got.ok) << got.err;
    EXPECT_EQ(at, got.start);
    EXPECT_TRUE(got.bytes == raw) << "differs from the blocks' payloads";
    EXPECT_EQ(std::optional<uint32_t>(s.family), got.family_id)
        << "the placeholder's family is not the image's";
    EXPECT_EQ(s.notes, got.notes);
    EXPECT_EQ(std::vector<std::string>{}, warnings_of("app.uf2")) << "no warning of a second family";
  }
  // Its family is not one --uf2-family can choose.
  write_file("app.uf2", uf2::file(joined({placeholder}, run)));
  layout_settings settings;
  settings.uf2_family = uf2::kAbsoluteFamily;
  read_result absolute = read_image("app.uf2", image_format::uf2, settings);
  EXPECT_FALSE(absolute.opened);
  EXPECT_EQ(
      "image 'app.uf2' has no block of family 0xe48bff57: its blocks are for family 0xe48bff59 "
      "(--uf2-family=0xe48bff59)",
      absolute.err);
  settings.uf2_family = uf2::kRp2350ArmS;
  read_result chosen = read_image("app.uf2", image_format::uf2, settings);
  ASSERT_TRUE(chosen.ok) << chosen.err;
  EXPECT_TRUE(chosen.bytes == raw);
}

// Tags are hints: a word that is no tag inside the data area ends the walk,
// and the block is read as it always was. An ignore-block tag before such
// bytes still counts: a placeholder may be 0xEF after its tag.
TEST(Uf2Image, WordsThatAreNoTagsEndTheWalk) {
  scratch_directory dir;
  const std::string raw = pattern_bytes(1024, 49);
  const std::vector<uf2::block> good = uf2::split(raw, 0x8000, 256);  // 4 blocks
  auto tagged = [&](auto change) {
    std::vector<uf2::block> blocks = good;
    blocks[2].flags |= uf2::kExtensionTags;
    change(blocks[2]);
    return uf2::file(blocks);
  };
  struct shape {
    const char* what;
    std::string bytes;
    bool left_out;  // block 2, for the ignore-block tag before the bytes that end the walk
  };
  const shape shapes[] = {
      {"a size past the data area",
       tagged([](uf2::block& b) { b.tags = uf2::word(0x650D9DFF) + uf2::word(uf2::kIgnoreBlockTag); }),
       false},
      {"a size past the data area by one byte", tagged([](uf2::block& b) {
         // Tags at 256 and 472: 472 + 5 is 477.
         b.tags = uf2::word(0x650D9D00 | 216) + std::string(212, 'x') + uf2::word(0x650D9D05);
       }),
       false},
      {"the ignore-block tag in the last word of the data area", tagged([](uf2::block& b) {
         b.tags = uf2::word(0x650D9D00 | 216) + std::string(212, 'x') + uf2::word(uf2::kIgnoreBlockTag);
       }),
       true},
      {"a tag shorter than its own word",
       tagged([](uf2::block& b) { b.tags = uf2::word(0x650D9D00) + uf2::word(uf2::kIgnoreBlockTag); }),
       false},
      {"0xEF after the ignore-block tag",
       tagged([](uf2::block& b) { b.tags = uf2::word(uf2::kIgnoreBlockTag) + std::string(4, '\xEF'); }),
       true},
      {"a size past the data area after the ignore-block tag",
       tagged([](uf2::block& b) { b.tags = uf2::word(uf2::kIgnoreBlockTag) + uf2::word(0x650D9DFF); }), true},
  };
  for (const shape& s : shapes) {
    SCOPED_TRACE(s.what);
    write_file("app.uf2", s.bytes);
    read_result got = read_image("app.uf2", image_format::uf2);
    if (!s.left_out) {
      ASSERT_TRUE(got.ok) << got.err;
      EXPECT_EQ(0x8000u, got.start);
      EXPECT_TRUE(got.bytes == raw) << "a block with words that are no tags is packed as ever";
      EXPECT_EQ(std::vector<std::string>{}, got.notes);
      continue;
    }
    // Blocks 0, 1 and 3 are numbered 0, 1 and 3 of 4: the left-out block
    // leaves a hole in the run, which the reader refuses as any other.
    EXPECT_FALSE(got.opened);
    EXPECT_EQ(
        "image 'app.uf2' block 3 at offset 0x600: numbered 3 of 4, expected 2 of 4 in the run that starts at "
        "block 0",
        got.err);
  }
  // The placeholder alone leaves nothing to pack.
  write_file("app.uf2", uf2::file({uf2::rp2350_placeholder()}));
  read_result alone = read_image("app.uf2", image_format::uf2);
  EXPECT_FALSE(alone.ok);
  EXPECT_EQ("image 'app.uf2' holds no data", alone.err);
}

}  // namespace
