// The map of a laid-out image (--map): its pieces in address order, from
// the blocks as the layout leaves them, and how a piece names its places.
#include "image/image_pieces.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "image/compose/address_filter.h"
#include "image/compose/merged_image.h"
#include "image/memory_image.h"

using namespace ovpack;
using memory_image = ovpack_test::memory_blocks;

namespace {

// A memory image whose every block is a piece of its own, as an ELF
// file's sections are.
class sectioned_image : public memory_image {
 public:
  using memory_image::memory_image;
  bool same_piece(const data_block& last, const data_block& next) const override {
    return last.origin == next.origin;
  }
};

// The pieces as one line each: "data 0x100..0x104 app.hex blocks 0-1",
// "fill 0x104..0x108".
std::vector<std::string> piece_lines(const std::vector<image_piece>& pieces) {
  std::vector<std::string> lines;
  for (const image_piece& p : pieces) {
    const char* kind = p.what == image_piece::kind::data   ? "data"
                       : p.what == image_piece::kind::fill ? "fill"
                                                           : "padding";
    std::string line = std::string(kind) + " " + address_text(p.start) + ".." + address_text(p.end);
    if (p.what == image_piece::kind::data)
      line += " " + p.origin.file + " " + p.origin.place;
    else
      EXPECT_TRUE(p.origin.file.empty() && p.origin.place.empty()) << line;
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> mapped(std::unique_ptr<indexed_image> image, layout_settings settings,
                                const std::vector<address_range>& excludes = {}) {
  filter_addresses(&image->blocks, {}, excludes);
  settings.map = true;
  laid_out_image laid;
  std::string err;
  EXPECT_TRUE(lay_out_image("app.hex", std::move(image), settings, &laid, &err)) << err;
  return piece_lines(laid.pieces);
}

// The pieces cover the image from its start to its end without a hole, in
// address order: blocks that follow on one another are one piece, a gap
// is fill, the bytes up to --pad-to are padding, and a block that an
// earlier one overlaps starts where the earlier one ends.
TEST(ImageMap, PiecesFollowTheLayout) {
  struct row {
    const char* what;
    std::vector<memory_image::part> parts;
    layout_settings settings;
    std::vector<address_range> excludes;
    std::vector<std::string> pieces;
  };
  layout_settings at_0xF0{true, 0xF0, kDefaultMaxFill};
  layout_settings padded;
  padded.pad_to_given = true;
  padded.pad_to = 0x110;
  const row rows[] = {
      {"one block", {{0x100, "abc"}}, {}, {}, {"data 0x00000100..0x00000103 app.hex block 0"}},
      {"adjacent blocks in any order are one piece",
       {{0x102, "cd"}, {0x100, "ab"}, {0x104, "ef"}},
       {},
       {},
       {"data 0x00000100..0x00000106 app.hex blocks 1-2"}},
      {"a gap",
       {{0x100, "ab"}, {0x104, "cd"}},
       {},
       {},
       {"data 0x00000100..0x00000102 app.hex block 0", "fill 0x00000102..0x00000104",
        "data 0x00000104..0x00000106 app.hex block 1"}},
      {"an overlap trimmed",
       {{0x100, "abcd"}, {0x102, "cdef"}},
       {},
       {},
       {"data 0x00000100..0x00000106 app.hex blocks 0-1"}},
      {"a block inside another is no piece",
       {{0x100, "abcdef"}, {0x101, "bc"}},
       {},
       {},
       {"data 0x00000100..0x00000106 app.hex block 0"}},
      {"-a below the data",
       {{0x100, "ab"}},
       at_0xF0,
       {},
       {"fill 0x000000f0..0x00000100", "data 0x00000100..0x00000102 app.hex block 0"}},
      {"--pad-to",
       {{0x100, "ab"}},
       padded,
       {},
       {"data 0x00000100..0x00000102 app.hex block 0", "padding 0x00000102..0x00000110"}},
      {"an exclude cuts a block in two",
       {{0x100, "abcdef"}},
       {},
       {{0x102, 0x104}},
       {"data 0x00000100..0x00000102 app.hex block 0", "fill 0x00000102..0x00000104",
        "data 0x00000104..0x00000106 app.hex block 0"}},
      {"the top of the address space",
       {{0xFFFFFFFE, "yz"}},
       {},
       {},
       {"data 0xfffffffe..0x100000000 app.hex block 0"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(r.pieces, mapped(std::make_unique<memory_image>(r.parts), r.settings, r.excludes));
  }
}

TEST(ImageMap, AFormatCanKeepItsBlocksApart) {
  EXPECT_EQ(
      std::vector<std::string>(
          {"data 0x00000100..0x00000102 app.hex block 0", "data 0x00000102..0x00000104 app.hex block 1"}),
      mapped(std::make_unique<sectioned_image>(std::vector<memory_image::part>{{0x100, "ab"}, {0x102, "cd"}}),
             {}));
}

// A merge: each piece lies in one part and names its file, even where the
// parts' data meet.
TEST(ImageMap, MergedPiecesNameTheirFiles) {
  auto merged = std::make_unique<merged_image>();
  merged->add(std::make_unique<memory_image>(std::vector<memory_image::part>{{0x100, "ab"}, {0x102, "cd"}}),
              "boot.hex");
  merged->add(std::make_unique<memory_image>(std::vector<memory_image::part>{{0x104, "ef"}, {0x110, "gh"}}),
              "app.hex");
  EXPECT_EQ(
      std::vector<std::string>({"data 0x00000100..0x00000104 boot.hex blocks 0-1",
                                "data 0x00000104..0x00000106 app.hex block 0", "fill 0x00000106..0x00000110",
                                "data 0x00000110..0x00000112 app.hex block 1"}),
      mapped(std::move(merged), {}));
}

// No map asked for, none made.
TEST(ImageMap, NoPiecesWithoutTheMap) {
  laid_out_image laid;
  std::string err;
  ASSERT_TRUE(lay_out_image(
      "app.hex", std::make_unique<memory_image>(std::vector<memory_image::part>{{0, "a"}}), {}, &laid, &err));
  EXPECT_TRUE(laid.pieces.empty());
}

TEST(ImageMap, JoinedPlaces) {
  struct row {
    const char* first;
    const char* last;
    const char* joined;
  };
  const row rows[] = {
      {"line 3", "line 1026", "lines 3-1026"},
      {"line 7", "line 7", "line 7"},
      {"offset 0x0", "offset 0x3ff", "offsets 0x0-0x3ff"},
      {"section '.text'", "section '.text'", "section '.text'"},
      {"line 3", "block 4", "line 3 to block 4"},
      {"line", "lines", "line to lines"},
  };
  for (const row& r : rows)
    EXPECT_EQ(r.joined, joined_places(r.first, r.last)) << r.first << " / " << r.last;
}

}  // namespace
