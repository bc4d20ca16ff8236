// The UF2 reader on extension tags: blocks tagged "ignore block", as
// pico-sdk 2.x puts one first in every RP2350 file, are left out of the
// image and the numbering with a note; tags that leave the data area are
// refused at their offset.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "image/uf2_image.h"
#include "image_test_support.h"
#include "uf2_blocks.h"

using namespace ovpack;
using namespace std::string_literals;

namespace {

// The blocks of both runs, one after the other.
std::vector<uf2::block> joined(std::vector<uf2::block> a, const std::vector<uf2::block>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What read_uf2 itself leaves: the warnings.
std::vector<std::string> warnings_of(const std::string& name) {
  FILE* file = fopen(name.c_str(), "rb");
  EXPECT_NE(nullptr, file);
  std::string err;
  std::unique_ptr<indexed_image> image = read_uf2(file, name.c_str(), std::nullopt, &err);
  EXPECT_NE(nullptr, image) << err;
  return image ? as_warned(image->warnings) : std::vector<std::string>{};
}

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

// The extension tags must end with a zero word inside the 476-byte data
// area; a walk that leaves it is refused with the tag's file offset.
TEST(Uf2Image, RefusesMalformedExtensionTags) {
  scratch_directory dir;
  const std::vector<uf2::block> good = uf2::split(pattern_bytes(1024, 49), 0x8000, 256);  // 4 blocks
  auto tagged = [&](auto change) {
    std::vector<uf2::block> blocks = good;
    blocks[2].flags |= uf2::kExtensionTags;
    change(blocks[2]);
    return uf2::file(blocks);
  };
  // Block 2's data area is at 0x420..0x5fc; its payload of 256 bytes ends
  // at 0x520.
  const std::string at2 = "image 'app.uf2' block 2 at offset 0x400: ";
  const std::string no_end =
      "its extension tags (flag 0x00008000) reach the end of the 476-byte data area "
      "at offset 0x5fc without the zero word that ends them";
  struct malformed {
    const char* what;
    std::string bytes;
    std::string message;
  };
  const malformed cases[] = {
      {"a size past the data area",
       tagged([](uf2::block& b) { b.tags = uf2::word(uf2::kIgnoreBlockTag) + uf2::word(0x650D9DFF); }),
       at2 + "the extension tag 0x650d9dff at offset 0x524 is 255 bytes long and runs past the end of the "
             "476-byte data area at offset 0x5fc"},
      {"a size past the data area by one byte", tagged([](uf2::block& b) {
         // Tags at 8 and, aligned, 264: 264 + 213 is 477.
         b.payload = b.payload.substr(0, 8);
         b.tags = uf2::word(0x650D9DFF) + std::string(252, 'x') + uf2::word(0x650D9DD5) + uf2::word(0);
       }),
       at2 + "the extension tag 0x650d9dd5 at offset 0x528 is 213 bytes long and runs past the end of the "
             "476-byte data area at offset 0x5fc"},
      {"bytes that are no tag after the ignore-block tag",
       tagged([](uf2::block& b) { b.tags = uf2::word(uf2::kIgnoreBlockTag) + std::string(4, '\xEF'); }),
       at2 + "the extension tag 0xefefefef at offset 0x524 is 239 bytes long and runs past the end of the "
             "476-byte data area at offset 0x5fc"},
      {"no zero word after the last tag", tagged([](uf2::block& b) {
         // From 4: 4 + 236 + 232 bytes of tags fill the area up to 476.
         b.payload = b.payload.substr(0, 4);
         b.tags = uf2::word(uf2::kIgnoreBlockTag) + uf2::word(0x650D9D00 | 236) + std::string(232, 'x') +
                  uf2::word(0x650D9D00 | 232) + std::string(228, 'y');
       }),
       at2 + no_end},
      {"a full payload and the flag", tagged([](uf2::block& b) { b.payload = std::string(476, 'p'); }),
       at2 + no_end},
      {"a tag shorter than its own word", tagged([](uf2::block& b) { b.tags = uf2::word(0x9957E300); }),
       at2 + "the extension tag 0x9957e300 at offset 0x520 gives size 0, less than its own 4 bytes"},
      {"a tag of size 3", tagged([](uf2::block& b) { b.tags = uf2::word(0x9957E303) + uf2::word(0); }),
       at2 + "the extension tag 0x9957e303 at offset 0x520 gives size 3, less than its own 4 bytes"},
  };
  for (const malformed& m : cases) {
    SCOPED_TRACE(m.what);
    write_file("app.uf2", m.bytes);
    read_result got = read_image("app.uf2", image_format::uf2);
    EXPECT_FALSE(got.opened);
    EXPECT_EQ(m.message, got.err);
  }
  // The placeholder alone leaves nothing to pack.
  write_file("app.uf2", uf2::file({uf2::rp2350_placeholder()}));
  read_result alone = read_image("app.uf2", image_format::uf2);
  EXPECT_FALSE(alone.ok);
  EXPECT_EQ("image 'app.uf2' holds no data", alone.err);
}

}  // namespace
