/*
 * Feeds small hand-built sets of address blocks through the layout code and compares the start
 * address, the image bytes, the warnings or the refusal message with expected values. Most tests
 * loop over a table of rows, with the row's name put in the trace so that a failure tells which
 * case it was. Some rows go through a helper that returns the finished bytes. Others call the
 * layout directly, so that blocks can be cut first, the byte source drained by hand or the
 * warnings inspected.
 */
#include "image/image_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image/compose/address_filter.h"
#include "image/memory_image.h"

using namespace ovpack;
using memory_image = ovpack_test::memory_blocks;
using ovpack_test::lay_out_parts;
using ovpack_test::layout_result;

namespace {

// A separate string, not an escape inside the literals: in "\xFFcd" the c and d would be read as
// further hex digits of the escape.
const std::string kFF(1, '\xFF');

// Expected bytes follow from the addresses: "ab" at 0x100 ends at 0x102, so a block at 0x104
// leaves two bytes of fill. Blocks may overlap where they agree: "abcd" at 0x100 and "cdef" at
// 0x102 share "cd" and give six bytes, not eight.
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
  // The last value is the fill limit. With zero, a layout passes only if its blocks leave no gap,
  // as 0x100 plus two bytes meets 0x102 in the row that uses this.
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
    layout_result got = lay_out_parts(r.parts, r.settings);
    // ASSERT ends the whole test at the first row that is refused, since its start and bytes would
    // mean nothing; the EXPECTs below let later rows run.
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
  // Ranges exclude their end. In "two crops", 0x105..0x106 keeps "f" and 0x201..0x300 keeps "yz",
  // with 0x201 - 0x106 = 0xFB bytes of fill between. The conflict rows disagree only at 0x104 ('e'
  // against 'X'): excluding that byte turns it into fill, while excluding 0x105 leaves the
  // conflict and the image is refused.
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
    // Cuts the block list in place, so it must come before the layout, which takes the image over.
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
    // Zeros differ from the 0xFF fill, so bytes the source fails to deliver can't pass for fill.
    std::string bytes(laid.size, '\0');
    // A read may deliver less than was asked for, so the loop goes on from where the last one
    // stopped until a read fails or gives nothing.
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
  // Data ends at 0x102, so this asks for 3145470 bytes of padding, which would count as sparse if
  // padding were treated like a gap.
  layout_settings padded;
  padded.pad_to_given = true;
  padded.pad_to = 0x300000;
  // The two quiet rows sit at the edges. From 1 to 0x100001 is exactly 1 MiB of fill. In the
  // other, 1179648 bytes of fill exceed 1 MiB but stay just under nine times the 131073 bytes of
  // data. In the messages a gap is written with its last address, but --crop and --exclude with
  // the address after it.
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
    // Comparing whole lists also catches a second warning, or one where none is due.
    EXPECT_EQ(expected, laid.warnings);
  }
}

// Thousands of small blocks that overlap with the same bytes: in address
// order the source reads each where it stands; shuffled, there are too
// many jumps back and forth and the image is decoded in file order. Both
// must give the bytes of a model that writes every block into an array.
TEST(ImageLayout, ManyOverlappingBlocksInAnyOrder) {
  // The value depends on the address alone, so overlapping blocks agree and none is refused.
  // Neighbouring addresses get different values, which makes a block shifted by one byte show up.
  auto byte_at = [](uint64_t address) { return static_cast<char>((address * 7 + 3) & 0xFF); };
  // A constant seed gives the same blocks on each run, so a failure can be repeated.
  std::mt19937 random(11);
  std::vector<memory_image::part> parts;
  for (int i = 0; i < 5000; ++i) {
    uint64_t address = 0x20000 + random() % 0x4000;
    std::string bytes;
    // The bound is drawn anew on each pass. The first pass is sure to succeed and the ninth to
    // fail, so a block has 1 to 8 bytes; drawing the length once before the loop would change all
    // blocks after it.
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
  // Addresses that no block covers keep 0xFF, as the layout fills them.
  std::string model(high - low, '\xFF');
  for (const auto& p : parts)
    model.replace(p.address - low, p.bytes.size(), p.bytes);

  std::vector<memory_image::part> sorted = parts;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.address < b.address; });
  for (const auto* order : {&sorted, &parts}) {
    SCOPED_TRACE(order == &sorted ? "address order" : "shuffled");
    layout_result got = lay_out_parts(*order);
    ASSERT_TRUE(got.ok) << got.err;
    EXPECT_EQ(low, got.start);
    // EXPECT_TRUE keeps thousands of binary bytes out of the log on a mismatch.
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
  // Limits are chosen so that the intended check is the one that refuses. "4 GiB" raises the fill
  // limit to 2^33, leaving the span of 4294967296 bytes, one too many, as the reason. "fill before
  // the data counts" has 256 bytes of fill against a limit of 255. In "fill over the limit" the
  // gap runs from 0x0800002d to 0x20000000, which is 402653139 bytes.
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
       "image 'app.hex' spans 0x08000000..0x20000004: 402653139 bytes of fill, more than 16777216; it spans "
       "two memories far apart, 45 bytes at 0x08000000..0x0800002c and 4 bytes at 0x20000000..0x20000003, "
       "and a data file holds one range: --crop=0x08000000,0x0800002d keeps the 45 bytes below the gap and "
       "drops the 4 bytes at 0x20000000..0x20000003, or --crop=0x20000000,0x20000004 keeps the 4 bytes above "
       "the gap and drops the 45 bytes at 0x08000000..0x0800002c"},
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
    layout_result got = lay_out_parts(r.parts, r.settings);
    EXPECT_FALSE(got.ok);
    // The full text is compared, so a change of wording in the layout's errors has to be made in
    // this table too.
    EXPECT_EQ(r.message, got.err);
  }
}

}  // namespace
