#include "image/image_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image/compose/address_filter.h"
#include "image/compose/merged_image.h"
#include "image/image_pieces.h"

using namespace ovpack;

namespace {

// Blocks held in memory; the place of a byte is its block's name.
class memory_image : public indexed_image {
 public:
  struct part {
    uint64_t address;
    std::string bytes;
  };
  explicit memory_image(std::vector<part> parts) : parts_(std::move(parts)) {
    for (size_t i = 0; i < parts_.size(); ++i)
      blocks.push_back({parts_[i].address, parts_[i].bytes.size(), 0, i});
  }

  std::unique_ptr<block_cursor> cursor() override { return std::make_unique<memory_cursor>(this); }
  bool finish(std::string*) override { return true; }

 private:
  class memory_cursor : public block_cursor {
   public:
    explicit memory_cursor(const memory_image* image) : image_(image) {}
    bool seek(const data_block& block, uint64_t skip, std::string*) override {
      part_ = block.origin;
      next_ = skip;
      return true;
    }
    bool read(unsigned char* data, size_t size, std::string*) override {
      const std::string& bytes = image_->parts_[part_].bytes;
      EXPECT_LE(next_ + size, bytes.size()) << "read past the block";
      memcpy(data, bytes.data() + next_, size);
      next_ += size;
      return true;
    }
    std::string place() const override { return "block " + std::to_string(part_); }

   private:
    const memory_image* image_;
    size_t part_ = 0;
    uint64_t next_ = 0;
  };

  std::vector<part> parts_;
};

struct laid_out {
  bool ok;
  std::string bytes;
  uint32_t start;
  std::string err;
};

laid_out lay_out(std::vector<memory_image::part> parts, layout_settings settings = {}) {
  laid_out result{false, "", 0, ""};
  laid_out_image image;
  if (!lay_out_image("app.hex", std::make_unique<memory_image>(std::move(parts)), settings, &image,
                     &result.err))
    return result;
  unsigned char chunk[3];
  size_t count;
  while (image.source->read(chunk, sizeof chunk, &count, &result.err) && count > 0)
    result.bytes.append(reinterpret_cast<const char*>(chunk), count);
  EXPECT_TRUE(result.err.empty()) << result.err;
  EXPECT_EQ(image.size, result.bytes.size());
  result.start = image.start_address;
  result.ok = true;
  return result;
}

const std::string kFF(1, '\xFF');

TEST(ImageLayout, SortsBlocksAndFillsTheGapsWithFF) {
  struct row {
    const char* what;
    std::vector<memory_image::part> parts;
    layout_settings settings;
    uint32_t start;
    std::string bytes;
  };
  layout_settings at_0xFE{true, 0xFE, kDefaultMaxFill};
  layout_settings at_0x100{true, 0x100, kDefaultMaxFill};
  layout_settings no_fill{false, 0, 0};
  const row rows[] = {
      {"one block", {{0x100, "abc"}}, {}, 0x100, "abc"},
      {"gap", {{0x100, "ab"}, {0x104, "cd"}}, {}, 0x100, "ab" + kFF + kFF + "cd"},
      {"file order is not address order", {{0x104, "cd"}, {0x100, "ab"}}, {}, 0x100, "ab" + kFF + kFF + "cd"},
      {"adjacent", {{0x100, "ab"}, {0x102, "cd"}}, {}, 0x100, "abcd"},
      {"identical overlap", {{0x100, "abcd"}, {0x102, "cdef"}}, {}, 0x100, "abcdef"},
      {"contained", {{0x100, "abcdef"}, {0x101, "bcd"}}, {}, 0x100, "abcdef"},
      {"overlapping several", {{0x100, "ab"}, {0x103, "de"}, {0x100, "abXde"}}, {}, 0x100, "abXde"},
      {"-a below the data", {{0x100, "ab"}}, at_0xFE, 0xFE, kFF + kFF + "ab"},
      {"-a at the data", {{0x100, "ab"}}, at_0x100, 0x100, "ab"},
      {"no fill allowed, none needed", {{0x100, "ab"}, {0x102, "c"}}, no_fill, 0x100, "abc"},
      {"top of the address space", {{0xFFFFFFFE, "yz"}}, {}, 0xFFFFFFFE, "yz"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    laid_out got = lay_out(r.parts, r.settings);
    ASSERT_TRUE(got.ok) << got.err;
    EXPECT_EQ(r.start, got.start);
    EXPECT_EQ(r.bytes, got.bytes);
  }
}

// Blocks cut by --crop and --exclude before the layout: what is left keeps
// its address, overlaps are checked only where both blocks still reach,
// and --pad-to fills after the data.
TEST(ImageLayout, CutBlocksAndPadding) {
  struct row {
    const char* what;
    std::vector<memory_image::part> parts;
    std::vector<address_range> crops, excludes;
    uint64_t pad_to;  // 0: none
    uint32_t start;
    std::string bytes;  // empty: refused
  };
  const row rows[] = {
      {"crop inside a block", {{0x100, "abcdef"}}, {{0x102, 0x104}}, {}, 0, 0x102, "cd"},
      {"exclude cuts a block in two",
       {{0x100, "abcdef"}},
       {},
       {{0x102, 0x104}},
       0,
       0x100,
       "ab" + kFF + kFF + "ef"},
      {"exclude at the start", {{0x100, "abcdef"}}, {}, {{0, 0x101}}, 0, 0x101, "bcdef"},
      {"two crops",
       {{0x100, "abcdef"}, {0x200, "xyz"}},
       {{0x105, 0x106}, {0x201, 0x300}},
       {},
       0,
       0x105,
       "f" + std::string(0xFB, '\xFF') + "yz"},
      {"a conflict excluded",
       {{0x100, "abcdef"}, {0x102, "cdXf"}},
       {},
       {{0x104, 0x105}},
       0,
       0x100,
       "abcd" + kFF + "f"},
      {"a conflict kept", {{0x100, "abcdef"}, {0x102, "cdXf"}}, {}, {{0x105, 0x106}}, 0, 0x100, ""},
      {"an overlap cut from the later block",
       {{0x100, "abcd"}, {0x102, "cdef"}},
       {},
       {{0x102, 0x104}},
       0,
       0x100,
       "ab" + kFF + kFF + "ef"},
      {"padding", {{0x100, "ab"}}, {}, {}, 0x105, 0x100, "ab" + kFF + kFF + kFF},
      {"padding to the end of the data", {{0x100, "ab"}}, {}, {}, 0x102, 0x100, "ab"},
      {"padding below the data", {{0x100, "ab"}}, {}, {}, 0x101, 0x100, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    auto image = std::make_unique<memory_image>(r.parts);
    filter_addresses(&image->blocks, r.crops, r.excludes);
    layout_settings settings;
    settings.pad_to_given = r.pad_to != 0;
    settings.pad_to = r.pad_to;
    laid_out_image laid;
    std::string err;
    bool ok = lay_out_image("app.hex", std::move(image), settings, &laid, &err);
    ASSERT_EQ(!r.bytes.empty(), ok) << err;
    if (!ok)
      continue;
    std::string bytes(laid.size, '\0');
    size_t at = 0, count;
    while (laid.source->read(reinterpret_cast<unsigned char*>(&bytes[at]), bytes.size() - at, &count, &err) &&
           count > 0)
      at += count;
    EXPECT_EQ(at, bytes.size()) << err;
    EXPECT_EQ(r.start, laid.start_address);
    EXPECT_EQ(r.bytes, bytes);
  }
}

// An image within the fill limit but mostly fill is laid out with one
// warning that names the way out; padding that was asked for is no reason.
TEST(ImageLayout, SparseImagesAreWarnedAbout) {
  struct row {
    const char* what;
    std::vector<memory_image::part> parts;
    layout_settings settings;
    std::string warning;  // empty: none
  };
  layout_settings at_0{true, 0, kDefaultMaxFill};
  layout_settings padded;
  padded.pad_to_given = true;
  padded.pad_to = 0x300000;
  const row rows[] = {
      {"more data above the gap",
       {{0, "a"}, {0x200000, "wxyz"}},
       {},
       "image 'app.hex' is sparse: 2097151 bytes of fill for 5 bytes of data; largest gap "
       "0x00000001..0x001fffff, "
       "after 1 byte at 0x00000000: --crop=0x00200000,0x00200004 keeps the 4 bytes after it (or "
       "--exclude=0x00000000,0x00000001 drops the 1 before it)"},
      {"fill from -a",
       {{0x200000, "wxyz"}},
       at_0,
       "image 'app.hex' is sparse: 2097152 bytes of fill for 4 bytes of data; the image starts at the "
       "program "
       "address 0x00000000 given with -a, 2097152 bytes below its first data at 0x00200000: give "
       "-a0x00200000 or "
       "leave -a out"},
      {"1 MiB of fill is not yet sparse", {{0, "a"}, {0x100001, "b"}}, {}, ""},
      {"nine times the data is not yet sparse", {{0, std::string(0x20000, 'a')}, {0x140000, "b"}}, {}, ""},
      {"padding", {{0x100, "ab"}}, padded, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    laid_out_image laid;
    std::string err;
    ASSERT_TRUE(lay_out_image("app.hex", std::make_unique<memory_image>(r.parts), r.settings, &laid, &err))
        << err;
    std::vector<std::string> expected;
    if (!r.warning.empty())
      expected.push_back(r.warning);
    EXPECT_EQ(expected, laid.warnings);
  }
}

// Thousands of small blocks that overlap with the same bytes: in address
// order the source reads each where it stands; shuffled, there are too
// many jumps back and forth and the image is decoded in file order. Both
// must give the bytes of a model that writes every block into an array.
TEST(ImageLayout, ManyOverlappingBlocksInAnyOrder) {
  auto byte_at = [](uint64_t address) { return static_cast<char>((address * 7 + 3) & 0xFF); };
  std::mt19937 random(11);
  std::vector<memory_image::part> parts;
  for (int i = 0; i < 5000; ++i) {
    uint64_t address = 0x20000 + random() % 0x4000;
    std::string bytes;
    for (uint64_t a = address; a < address + 1 + random() % 8; ++a)
      bytes += byte_at(a);
    parts.push_back({address, bytes});
  }
  uint64_t low = ~uint64_t{0};
  uint64_t high = 0;
  for (const auto& p : parts) {
    low = std::min(low, p.address);
    high = std::max<uint64_t>(high, p.address + p.bytes.size());
  }
  std::string model(high - low, '\xFF');
  for (const auto& p : parts)
    model.replace(p.address - low, p.bytes.size(), p.bytes);

  std::vector<memory_image::part> sorted = parts;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.address < b.address; });
  for (const auto* order : {&sorted, &parts}) {
    SCOPED_TRACE(order == &sorted ? "address order" : "shuffled");
    laid_out got = lay_out(*order);
    ASSERT_TRUE(got.ok) << got.err;
    EXPECT_EQ(low, got.start);
    EXPECT_TRUE(model == got.bytes) << "the bytes differ";
  }
}

TEST(ImageLayout, RefusesWhatNoDataFileCanHold) {
  struct row {
    const char* what;
    std::vector<memory_image::part> parts;
    layout_settings settings;
    std::string message;
  };
  const row rows[] = {
      {"no data", {}, {}, "image 'app.hex' holds no data"},
      {"different overlap",
       {{0x100, "abcd"}, {0x102, "cXef"}},
       {},
       "image 'app.hex': block 0 and block 1 put different bytes at 0x00000103"},
      {"different overlap with a later block",
       {{0x100, "ab"}, {0x103, "de"}, {0x100, "ab" + kFF + "dX"}},
       layout_settings{false, 0, 1},
       "image 'app.hex': block 1 and block 2 put different bytes at 0x00000104"},
      {"-a above the data",
       {{0x08000000, "ab"}},
       layout_settings{true, 0x08000010, kDefaultMaxFill},
       "image 'app.hex': data at 0x08000000 lies below the program address 0x08000010 given with -a"},
      {"fill over the limit",
       {{0x08000000, std::string(45, 'a')}, {0x20000000, "abcd"}},
       {},
       "image 'app.hex' spans 0x08000000..0x20000004: 402653139 bytes of fill, more than 16777216; largest "
       "gap 0x0800002d..0x1fffffff, then 4 bytes at 0x20000000..0x20000003: --crop=0x08000000,0x0800002d "
       "keeps the 45 bytes before it (or --exclude=0x20000000,0x20000004 drops the 4 after it), or "
       "--max-fill raises the limit"},
      {"fill before the data counts",
       {{0x100, "a"}},
       layout_settings{true, 0, 0xFF},
       "image 'app.hex' spans 0x00000000..0x00000101: 256 bytes of fill, more than 255; the image starts at "
       "the program address 0x00000000 given with -a, 256 bytes below its first data at 0x00000100: give "
       "-a0x00000100 or leave -a out, or --max-fill raises the limit"},
      {"4 GiB",
       {{0, "a"}, {0xFFFFFFFF, "z"}},
       layout_settings{false, 0, uint64_t{1} << 33},
       "image 'app.hex' spans 0x00000000..0x100000000, more than the 4294967295 bytes a data file holds"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    laid_out got = lay_out(r.parts, r.settings);
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(r.message, got.err);
  }
}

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
