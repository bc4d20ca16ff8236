#include "image/fill_advice.h"

#include "image/memory_windows.h"

namespace ovpack {

namespace {

std::string bytes_text(uint64_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// end stays exclusive here, whereas data_text prints the last address: an end of 0x800 shows there
// as 0x7ff.
std::string range_option(const char* option, uint64_t start, uint64_t end) {
  // Appended piece by piece: GCC 12 sees a false overlap in "=" + text.
  std::string text = "--";
  text += option;
  text += '=';
  text += address_text(start);
  text += ',';
  text += address_text(end);
  return text;
}

// "14 bytes at 0x00300000..0x0030000d", "1 byte at 0x20000000".
std::string data_text(uint64_t count, uint64_t start, uint64_t end) {
  std::string text = bytes_text(count) + " at " + address_text(start);
  if (end - start > 1)
    text += ".." + address_text(end - 1);
  return text;
}

// The data on one side of the largest gap: its bytes, and the span from
// its first byte to one past its last.
struct data_part {
  uint64_t bytes;
  uint64_t start;
  uint64_t end;
};

// "--crop=0x1d000000,0x1d000800 keeps the 2048 bytes below the gap and
// drops the 432 bytes at 0x1fc00000..0x1fc001af (PIC32 boot flash ...)":
// a crop to one memory leaves the other out, and the user must know what
// that was and that it still needs programming.
std::string crop_to(const data_part& keep, const char* side, const data_part& drop) {
  std::string text = range_option("crop", keep.start, keep.end) + " keeps the " + bytes_text(keep.bytes) +
                     " " + side + " the gap and drops the " + data_text(drop.bytes, drop.start, drop.end);
  std::string windows = windows_holding(drop.start, drop.end - 1);
  if (!windows.empty()) {
    bool one = drop.bytes == 1;
    text += " (" + windows + ": a data file of " + (one ? "its" : "their") +
            " own or the device's own tool must program " + (one ? "it" : "them") + ")";
  }
  return text;
}

// A gap this wide lies between two memories, not within one: cropping to
// the larger part would silently leave out the reset vector or the
// configuration the part needs, so both crops are offered with what each
// leaves out.
std::string two_memories(const data_part& below, const data_part& above) {
  std::string text = "it spans two memories far apart, " + data_text(below.bytes, below.start, below.end) +
                     " and " + data_text(above.bytes, above.start, above.end) +
                     ", and a data file holds one range: ";
  if (below.bytes >= above.bytes)
    return text + crop_to(below, "below", above) + ", or " + crop_to(above, "above", below);
  return text + crop_to(above, "above", below) + ", or " + crop_to(below, "below", above);
}

}  // namespace

std::string fill_advice(const block_list& blocks, const image_extent& extent, bool with_padding) {
  // The gap below the first block (from -a), between blocks, or the padding.
  uint64_t gap_start = extent.start;
  uint64_t gap_end = blocks[0].start();
  size_t after = 0;  // the first block above the gap
  for (size_t i = 1; i < blocks.size(); ++i) {
    if (blocks[i].start() - blocks[i - 1].end() > gap_end - gap_start) {
      gap_start = blocks[i - 1].end();
      gap_end = blocks[i].start();
      after = i;
    }
  }
  uint64_t data_end = blocks[blocks.size() - 1].end();
  if (with_padding && extent.end - data_end > gap_end - gap_start) {
    return "the padding up to --pad-to=" + address_text(extent.end) + " is " +
           bytes_text(extent.end - data_end);
  }
  if (after == 0) {
    return "the image starts at the program address " + address_text(extent.start) + " given with -a, " +
           bytes_text(gap_end - gap_start) + " below its first data at " + address_text(gap_end) +
           ": give -a" + address_text(gap_end) + " or leave -a out";
  }
  uint64_t below = 0;
  for (size_t i = 0; i < after; ++i)
    below += blocks[i].end() - blocks[i].start();
  uint64_t above = 0;
  for (size_t i = after; i < blocks.size(); ++i)
    above += blocks[i].end() - blocks[i].start();
  uint64_t first = blocks[0].start();
  if (gap_end - gap_start > kFarApart)
    return two_memories({below, first, gap_start}, {above, gap_end, data_end});
  std::string gap = "largest gap " + address_text(gap_start) + ".." + address_text(gap_end - 1);
  if (below >= above) {
    return gap + ", then " + data_text(above, gap_end, data_end) + ": " +
           range_option("crop", first, gap_start) + " keeps the " + bytes_text(below) + " before it (or " +
           range_option("exclude", gap_end, data_end) + " drops the " + std::to_string(above) + " after it)";
  }
  return gap + ", after " + data_text(below, first, gap_start) + ": " +
         range_option("crop", gap_end, data_end) + " keeps the " + bytes_text(above) + " after it (or " +
         range_option("exclude", first, gap_start) + " drops the " + std::to_string(below) + " before it)";
}

}  // namespace ovpack
