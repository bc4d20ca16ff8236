/*
 * Checks the advice given when the parts of an image lie far apart and the fill between them is
 * the trouble. The first test builds blocks by hand and compares the whole text that fill_advice
 * returns. The other two go through lay_out_parts, one looking at the error of a refused layout
 * and one at the warning of an allowed one. The expected strings carry addresses and byte counts
 * that follow from the runs beside them, so a change of a run or of the wording has to be carried
 * into each string it touches.
 */
#include "image/fill_advice.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "image/memory_image.h"

using namespace ovpack;
using ovpack_test::lay_out_parts;

namespace {

// Blocks of the given lengths at the given addresses, in address order.
block_list blocks_of(const std::vector<std::pair<uint64_t, uint64_t>>& runs) {
  block_list blocks;
  // The last field is the run's index, so it differs from block to block. Nothing here sorts or
  // merges: the caller's order is kept, and runs that touch stay separate blocks.
  for (size_t i = 0; i < runs.size(); ++i)
    blocks.push_back({runs[i].first, runs[i].second, 0, i});
  return blocks;
}

// Over 16 MiB the largest gap lies between two memories: the advice names
// both parts, a crop for each with what it drops, and the window a dropped
// part lies in. At 16 MiB and below it is as it always was.
TEST(FillAdvice, NamesBothMemoriesOfAFarGap) {
  struct row {
    const char* what;
    // Start address and length of each run. A row needs at least one run, and the highest must
    // come last, because the loop below takes the image's bounds from the first and last block.
    std::vector<std::pair<uint64_t, uint64_t>> runs;
    std::string advice;
  };
  // A printed range includes its last byte, while the second number of --crop and --exclude is one
  // past it: 24576 bytes from 0x000f8000 print up to 0x000fdfff but crop to 0x000fe000. The two
  // UICR words touch (0x10001014 + 4 = 0x10001018), so they are told as one part of 8 bytes. The
  // crop that keeps the larger part comes first, which is why the external flash row leads with
  // the 4096 bytes above the gap.
  const row rows[] = {
      {"nRF bootloader and its UICR words",
       {{0x000f8000, 24576}, {0x10001014, 4}, {0x10001018, 4}},
       "it spans two memories far apart, 24576 bytes at 0x000f8000..0x000fdfff and 8 bytes at "
       "0x10001014..0x1000101b, and a data file holds one range: --crop=0x000f8000,0x000fe000 keeps the "
       "24576 bytes below the gap and drops the 8 bytes at 0x10001014..0x1000101b (nRF UICR "
       "0x10001000..0x10001fff: a data file of their own or the device's own tool must program them), or "
       "--crop=0x10001014,0x1000101c keeps the 8 bytes above the gap and drops the 24576 bytes at "
       "0x000f8000..0x000fdfff"},
      {"PIC32 program and boot flash",
       {{0x1d000000, 2048}, {0x1fc00000, 432}},
       "it spans two memories far apart, 2048 bytes at 0x1d000000..0x1d0007ff and 432 bytes at "
       "0x1fc00000..0x1fc001af, and a data file holds one range: --crop=0x1d000000,0x1d000800 keeps the 2048 "
       "bytes below the gap and drops the 432 bytes at 0x1fc00000..0x1fc001af (PIC32 boot flash "
       "0x1fc00000..0x1fc02fff: a data file of their own or the device's own tool must program them), or "
       "--crop=0x1fc00000,0x1fc001b0 keeps the 432 bytes above the gap and drops the 2048 bytes at "
       "0x1d000000..0x1d0007ff"},
      {"one dsPIC configuration byte",
       {{0, 0x3000}, {0x01f0000a, 1}},
       "it spans two memories far apart, 12288 bytes at 0x00000000..0x00002fff and 1 byte at 0x01f0000a, and "
       "a data file holds one range: --crop=0x00000000,0x00003000 keeps the 12288 bytes below the gap and "
       "drops the 1 byte at 0x01f0000a (dsPIC/PIC24 configuration words 0x01f00000..0x01f0003f: a data file "
       "of its own or the device's own tool must program it), or --crop=0x01f0000a,0x01f0000b keeps the 1 "
       "byte above the gap and drops the 12288 bytes at 0x00000000..0x00002fff"},
      {"the larger part in external flash, which two windows hold",
       {{0x08000000, 512}, {0x90000000, 4096}},
       "it spans two memories far apart, 512 bytes at 0x08000000..0x080001ff and 4096 bytes at "
       "0x90000000..0x90000fff, and a data file holds one range: --crop=0x90000000,0x90001000 keeps the 4096 "
       "bytes above the gap and drops the 512 bytes at 0x08000000..0x080001ff, or "
       "--crop=0x08000000,0x08000200 keeps the 512 bytes below the gap and drops the 4096 bytes at "
       "0x90000000..0x90000fff (PSoC configuration records 0x90000000..0x906fffff or external QSPI flash "
       "0x90000000..0x9fffffff: a data file of their own or the device's own tool must program them)"},
      {"a part that runs past a window's end is not in it",
       {{0x08000000, 1024}, {0x1ffff800, 64}},
       "it spans two memories far apart, 1024 bytes at 0x08000000..0x080003ff and 64 bytes at "
       "0x1ffff800..0x1ffff83f, and a data file holds one range: --crop=0x08000000,0x08000400 keeps the 1024 "
       "bytes below the gap and drops the 64 bytes at 0x1ffff800..0x1ffff83f, or "
       "--crop=0x1ffff800,0x1ffff840 keeps the 64 bytes above the gap and drops the 1024 bytes at "
       "0x08000000..0x080003ff"},
      {"17 MiB, no window",
       {{0, 256}, {0x01100100, 16}},
       "it spans two memories far apart, 256 bytes at 0x00000000..0x000000ff and 16 bytes at "
       "0x01100100..0x0110010f, and a data file holds one range: --crop=0x00000000,0x00000100 keeps the 256 "
       "bytes below the gap and drops the 16 bytes at 0x01100100..0x0110010f, or "
       "--crop=0x01100100,0x01100110 "
       "keeps the 16 bytes above the gap and drops the 256 bytes at 0x00000000..0x000000ff"},
      {"16 MiB and a byte",
       {{0, 256}, {0x01000101, 16}},
       "it spans two memories far apart, 256 bytes at 0x00000000..0x000000ff and 16 bytes at "
       "0x01000101..0x01000110, and a data file holds one range: --crop=0x00000000,0x00000100 keeps the 256 "
       "bytes below the gap and drops the 16 bytes at 0x01000101..0x01000110, or "
       "--crop=0x01000101,0x01000111 "
       "keeps the 16 bytes above the gap and drops the 256 bytes at 0x00000000..0x000000ff"},
      {"16 MiB exactly, as always",
       {{0, 256}, {0x01000100, 16}},
       "largest gap 0x00000100..0x010000ff, then 16 bytes at 0x01000100..0x0100010f: "
       "--crop=0x00000000,0x00000100 keeps the 256 bytes before it (or --exclude=0x01000100,0x01000110 drops "
       "the 16 after it)"},
      {"15 MiB, as always, though the part lies in a window",
       {{0x10001014 - 0x00f00000, 256}, {0x10001014, 4}},
       "largest gap 0x0f101114..0x10001013, then 4 bytes at 0x10001014..0x10001017: "
       "--crop=0x0f101014,0x0f101114 keeps the 256 bytes before it (or --exclude=0x10001014,0x10001018 drops "
       "the 4 after it)"},
  };
  // The last four rows walk across the limit. The 256 bytes from address 0 end at 0x100, so a
  // second part at 0x01000100 leaves a gap of exactly 0x01000000 bytes, 16 MiB, and one at
  // 0x01000101 leaves a byte more and switches the text. In the 15 MiB row it is the starts that
  // are 15 MiB apart; the gap itself is 256 bytes less.
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    block_list blocks = blocks_of(r.runs);
    uint64_t end = blocks.back().end();
    // The bounds are the first block's start and the last block's end, so they leave no room
    // before or after the data.
    EXPECT_EQ(r.advice, fill_advice(blocks, {blocks[0].start(), end, false, end}, true));
  }
}

// Fill over 64 MiB is no way out: the error stops offering --max-fill.
TEST(FillAdvice, OffersMaxFillUpTo64MiB) {
  const uint64_t limit = uint64_t{64} << 20;
  // The counts just below, at and just above the limit, so that a comparison off by one shows.
  for (uint64_t fill : {limit - 1, limit, limit + 1}) {
    SCOPED_TRACE(fill);
    // "a" takes address 0 alone, so a second part at 1 + fill leaves exactly fill bytes between
    // the two: at the limit they are 1 to 0x04000000, with "b" at 0x04000001.
    ovpack_test::layout_result got = lay_out_parts({{0, "a"}, {1 + fill, "b"}});
    ASSERT_FALSE(got.ok);
    const std::string offer = ", or --max-fill raises the limit";
    // The offer counts only as the end of the error. The sizes are compared first because they are
    // unsigned: with an error shorter than the offer the subtraction would wrap round, and compare
    // throws for a position past the end.
    bool offered = got.err.size() > offer.size() &&
                   got.err.compare(got.err.size() - offer.size(), offer.size(), offer) == 0;
    EXPECT_EQ(fill <= limit, offered) << got.err;
  }
}

// The sparse warning of an image whose fill was allowed gives the same
// advice.
TEST(FillAdvice, SparseWarningNamesBothMemories) {
  layout_settings settings;
  // 1 GiB, well above the gap of 0x1fc00000 - 0x1d000002 = 46137342 bytes, so the layout succeeds
  // and the advice arrives as a warning instead of an error.
  settings.max_fill = uint64_t{1} << 30;
  ovpack_test::layout_result got = lay_out_parts({{0x1d000000, "ab"}, {0x1fc00000, "c"}}, settings);
  ASSERT_TRUE(got.ok) << got.err;
  // Has to stop the test here, since warnings[0] is read below; a second warning beside the sparse
  // one fails it too.
  ASSERT_EQ(1u, got.warnings.size());
  // The 3 bytes of data are the 2 of "ab" and the 1 of "c". A part of one byte is told by a single
  // address and in the singular.
  EXPECT_EQ(
      "image 'app.hex' is sparse: 46137342 bytes of fill for 3 bytes of data; it spans two memories far "
      "apart, "
      "2 bytes at 0x1d000000..0x1d000001 and 1 byte at 0x1fc00000, and a data file holds one range: "
      "--crop=0x1d000000,0x1d000002 keeps the 2 bytes below the gap and drops the 1 byte at 0x1fc00000 "
      "(PIC32 boot flash 0x1fc00000..0x1fc02fff: a data file of its own or the device's own tool must "
      "program "
      "it), or --crop=0x1fc00000,0x1fc00001 keeps the 1 byte above the gap and drops the 2 bytes at "
      "0x1d000000..0x1d000001",
      got.warnings[0]);
}

}  // namespace
