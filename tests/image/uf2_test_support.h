// What the UF2 reader's unit tests share: runs of blocks joined, and the
// warnings of the reader itself, before the layout.
#ifndef OVPACK_TESTS_IMAGE_UF2_TEST_SUPPORT_H_
#define OVPACK_TESTS_IMAGE_UF2_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/uf2_image.h"
#include "image_test_support.h"
#include "uf2_blocks.h"

namespace {

// The blocks of both runs, one after the other.
inline std::vector<uf2::block> joined(std::vector<uf2::block> a, const std::vector<uf2::block>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What read_uf2 itself leaves: the warnings, which the layout does not
// pass on.
inline std::vector<std::string> warnings_of(const std::string& name) {
  FILE* file = fopen(name.c_str(), "rb");
  EXPECT_NE(nullptr, file);
  std::string err;
  std::unique_ptr<ovpack::indexed_image> image = ovpack::read_uf2(file, name.c_str(), std::nullopt, &err);
  EXPECT_NE(nullptr, image) << err;
  return image ? as_warned(image->warnings) : std::vector<std::string>{};
}

}  // namespace

#endif  // OVPACK_TESTS_IMAGE_UF2_TEST_SUPPORT_H_
