#include "image/compose/address_filter.h"

#include <algorithm>

namespace ovpack {

namespace {

constexpr uint64_t kAddressSpace = uint64_t{1} << 32;

// Sorted, with overlapping and touching ranges joined.
std::vector<address_range> joined(std::vector<address_range> ranges) {
  std::sort(ranges.begin(), ranges.end(),
            [](const address_range& a, const address_range& b) { return a.start < b.start; });
  std::vector<address_range> out;
  for (const address_range& r : ranges) {
    if (!out.empty() && r.start <= out.back().end)
      out.back().end = std::max(out.back().end, r.end);
    else
      out.push_back(r);
  }
  return out;
}

// The addresses kept: the crops, or everything, less the excludes; sorted
// and apart.
std::vector<address_range> kept_ranges(const std::vector<address_range>& crops,
                                       const std::vector<address_range>& excludes) {
  std::vector<address_range> kept =
      crops.empty() ? std::vector<address_range>{{0, kAddressSpace}} : joined(crops);
  for (const address_range& x : joined(excludes)) {
    std::vector<address_range> left;
    for (const address_range& k : kept) {
      if (x.end <= k.start || x.start >= k.end) {
        left.push_back(k);
        continue;
      }
      if (k.start < x.start)
        left.push_back({k.start, x.start});
      if (x.end < k.end)
        left.push_back({x.end, k.end});
    }
    kept = std::move(left);
  }
  return kept;
}

}  // namespace

void filter_addresses(block_list* blocks, const std::vector<address_range>& crops,
                      const std::vector<address_range>& excludes) {
  if (crops.empty() && excludes.empty())
    return;
  std::vector<address_range> kept = kept_ranges(crops, excludes);
  block_list out;
  for (const data_block& block : *blocks) {
    uint64_t start = block.start(), end = block.end();
    // The first kept range that ends above the block's start.
    auto k = std::upper_bound(kept.begin(), kept.end(), start,
                              [](uint64_t at, const address_range& r) { return at < r.end; });
    for (; k != kept.end() && k->start < end; ++k) {
      data_block piece = block;
      piece.skip = static_cast<uint32_t>(std::max(start, k->start) - block.address);
      piece.length = std::min(end, k->end) - block.address;
      out.push_back(piece);
    }
  }
  *blocks = std::move(out);
}

}  // namespace ovpack
