// The record runs come in two widths, chosen by the processor at start-up:
// the portable 16-byte loops are run here beside whichever the tool picked
// (the 32-byte ones on a processor with AVX2), on the same windows of
// records, plain and damaged, and must agree on every frame and byte.
#include "image/text/record_runs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "image/text/record_kernels.h"

using namespace ovpack;

namespace {

// Builds one valid data record as bytes first (count, address, the Intel HEX type, data), then
// sums them for the checksum and prints the whole as hex digits. The 0 to 40 data bytes give
// records shorter and longer than both 16 and 32 bytes.
std::string hex_record(std::mt19937* random, bool srecord) {
  std::uniform_int_distribution<int> byte(0, 255);
  int count = std::uniform_int_distribution<int>(0, 40)(*random);
  std::vector<int> bytes;
  unsigned type = srecord ? static_cast<unsigned>(std::uniform_int_distribution<int>(1, 3)(*random)) : 0;
  unsigned width = srecord ? type + 1 : 2;
  // An S-record counts its address, data and checksum bytes, an Intel HEX record its data alone:
  // 10 data bytes give 4 + 10 + 1 = 15 for S3 and 10 for Intel HEX.
  if (srecord)
    bytes.push_back(static_cast<int>(width) + count + 1);
  else
    bytes.push_back(count);
  for (unsigned i = 0; i < width; ++i)
    bytes.push_back(byte(*random));
  if (!srecord)
    bytes.push_back(0);
  for (int i = 0; i < count; ++i)
    bytes.push_back(byte(*random));
  unsigned sum = 0;
  for (int b : bytes)
    sum += static_cast<unsigned>(b);
  // S-records store the ones' complement of the sum, Intel HEX the two's complement: a sum of
  // 0x1FF gives 0x00 and 0x01. The outer mask turns the 0x100 of a zero low byte into 0.
  bytes.push_back(srecord ? static_cast<int>(~sum & 0xFF) : static_cast<int>((0x100 - (sum & 0xFF)) & 0xFF));
  std::string text = srecord ? "S" + std::to_string(type) : ":";
  char digits[3];
  for (int b : bytes) {
    snprintf(digits, sizeof digits, random->operator()() % 2 ? "%02x" : "%02X", b);
    text += digits;
  }
  return text + (random->operator()() % 3 == 0 ? "\r\n" : "\n");
}

// A window of records with, now and then, one character changed.
std::string window(std::mt19937* random, bool srecord) {
  std::string text;
  while (text.size() < 3000)
    text += hex_record(random, srecord);
  if ((*random)() % 2) {
    size_t at = (*random)() % text.size();
    // The replacement may equal the character it replaces, so a window picked for damage can still
    // be intact.
    text[at] = static_cast<char>("0G:\n \rS1f"[(*random)() % 9]);
  }
  // The line feeds lie beyond the limit the test passes to the frame functions, so a wide load
  // that runs over limit still stays inside the string.
  return text + std::string(2048, '\n');
}

TEST(RecordRuns, BothWidthsAgree) {
  std::mt19937 random(20261222);
  for (int round = 0; round < 400; ++round) {
    bool srecord = round % 2 == 1;
    SCOPED_TRACE(round);
    std::string text = window(&random, srecord);
    const char* limit = text.data() + text.size() - 2048;

    record_frame picked[64];
    record_frame portable[64];
    const char* p1 = text.data();
    const char* p2 = text.data();
    uint64_t lines1 = 0;
    uint64_t lines2 = 0;
    size_t n1 = srecord ? srecord_frames(&p1, limit, picked, 64, &lines1)
                        : intel_hex_frames(&p1, limit, picked, 64, &lines1);
    size_t n2 = srecord ? record_kernels<16>::srecord_frames(&p2, limit, portable, 64, &lines2)
                        : record_kernels<16>::intel_hex_frames(&p2, limit, portable, 64, &lines2);
    // The loop below indexes both arrays by n1, so a difference here ends the test.
    ASSERT_EQ(n1, n2);
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(lines1, lines2);
    for (size_t i = 0; i < n1; ++i) {
      EXPECT_EQ(picked[i].address, portable[i].address);
      EXPECT_EQ(picked[i].count, portable[i].count);
      EXPECT_EQ(picked[i].offset, portable[i].offset);
      EXPECT_EQ(picked[i].line, portable[i].line);
    }

    // The second pass over the records the first accepted.
    std::vector<unsigned char> out1(8192), out2(8192);
    data_run run1{out1.data(), out1.size(), 256 + 32, 0, 0, 0};
    data_run run2{out2.data(), out2.size(), 256 + 32, 0, 0, 0};
    const char* q1 = text.data();
    const char* q2 = text.data();
    // p1 is where the first pass stopped, so the second pass meets only records already accepted
    // and has to consume all of them.
    const char* end = p1;
    if (srecord) {
      srecord_data(&q1, end, &run1);
      record_kernels<16>::srecord_data(&q2, end, &run2);
    } else {
      intel_hex_data(&q1, end, &run1);
      record_kernels<16>::intel_hex_data(&q2, end, &run2);
    }
    EXPECT_EQ(q1, q2);
    EXPECT_EQ(q1, end);
    ASSERT_EQ(run1.produced, run2.produced);
    EXPECT_EQ(run1.lines, lines1);
    uint64_t data = 0;
    for (size_t i = 0; i < n1; ++i)
      data += picked[i].count;
    EXPECT_EQ(data, run1.produced);
    EXPECT_TRUE(std::equal(out1.begin(), out1.begin() + static_cast<long>(run1.produced), out2.begin()));
  }
}

}  // namespace
