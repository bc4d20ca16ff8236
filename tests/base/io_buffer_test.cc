#include "base/io_buffer.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ovpack;

namespace {

// One pass after another gets the run's block, with what the last pass
// left in it: it was allocated once. Two at the same time get two blocks,
// each whole: what one writes, the other does not see.
TEST(IoBuffer, OneBlockForPassesInTurnTwoForPassesSideBySide) {
  unsigned char* first;
  {
    io_buffer pass;
    first = pass.data();
    memset(pass.data(), 0x5A, io_buffer::kSize + io_buffer::kSlack);
  }
  io_buffer again;
  EXPECT_EQ(first, again.data());
  EXPECT_EQ(0x5A, again.data()[0]);
  EXPECT_EQ(0x5A, again.data()[io_buffer::kSize + io_buffer::kSlack - 1]);
  {
    io_buffer beside;
    EXPECT_NE(again.data(), beside.data());
    memset(beside.data(), 0xA5, io_buffer::kSize + io_buffer::kSlack);
    EXPECT_EQ(0x5A, again.data()[0]);
    EXPECT_EQ(0x5A, again.data()[io_buffer::kSize + io_buffer::kSlack - 1]);
  }
  // The block of its own is gone; the run's is still held by again.
  io_buffer third;
  EXPECT_NE(again.data(), third.data());
}

}  // namespace
