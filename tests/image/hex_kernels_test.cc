// Each width of the hex digit loops, the portable 16-byte one and the
// 32-byte AVX2 one that the tool picks where the processor has it, against
// a plain scalar decoder written here: on plain and damaged records of
// every length, at every alignment of the text. The AVX2 half is skipped
// where the processor lacks it.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "image/text/record_kernels.h"
#include "image/text/record_runs.h"
#if defined(__x86_64__)
#include "image/text/hex_digits_avx2.h"
#endif

using namespace ovpack;

namespace {

// The reference: one character, one pair, one record at a time.
int digit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

int pair(const char* text) {
  int high = digit(text[0]);
  int low = digit(text[1]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Decodes count pairs into bytes and adds them to *sum; false at a non-digit.
bool decode(const char* text, size_t count, std::vector<int>* bytes, unsigned* sum) {
  bytes->clear();
  for (size_t i = 0; i < count; ++i) {
    int byte = pair(text + 2 * i);
    if (byte < 0)
      return false;
    bytes->push_back(byte);
    *sum += static_cast<unsigned>(byte);
  }
  return true;
}

// A plain data record on a line of its own, its checksum right: its
// address, its data and its length up to its line end.
struct plain_record {
  uint64_t address = 0;
  std::vector<int> data;
  size_t length = 0;
};

bool plain(const char* p, bool srecord, plain_record* r) {
  unsigned width = srecord ? static_cast<unsigned>(p[1] - '0') + 1 : 2;
  if (srecord ? p[0] != 'S' || p[1] < '1' || p[1] > '3' : p[0] != ':')
    return false;
  const char* digits = p + (srecord ? 2 : 1);
  int count = pair(digits);
  // Intel HEX: count, address, type, data, checksum; S-record: count, then
  // count bytes of address, data and checksum.
  size_t bytes = srecord ? static_cast<size_t>(count) + 1 : static_cast<size_t>(count) + 5;
  std::vector<int> all;
  unsigned sum = 0;
  if (count < 1 || (srecord && count <= static_cast<int>(width) + 1) || !decode(digits, bytes, &all, &sum))
    return false;
  r->length = static_cast<size_t>(digits - p) + 2 * bytes;
  if ((p[r->length] != '\n' && p[r->length] != '\r') || (srecord ? sum % 256 != 255 : sum % 256 != 0))
    return false;
  if (!srecord && all[3] != 0)
    return false;
  r->address = 0;
  for (unsigned i = 0; i < width; ++i)
    r->address = r->address * 256 + static_cast<uint64_t>(all[1 + i]);
  size_t first = srecord ? 1 + width : 4;
  r->data.assign(all.begin() + static_cast<long>(first), all.end() - 1);
  return true;
}

const char* past_line_end(const char* p) {
  return p[0] == '\r' && p[1] == '\n' ? p + 2 : p + 1;
}

// The loops of one width, as the readers call them.
struct kernel_set {
  bool (*decode_sum)(const char*, size_t, unsigned char*, unsigned*);
  size_t (*frames[2])(const char**, const char*, record_frame*, size_t, uint64_t*);  // Intel HEX, S-record
  void (*data[2])(const char**, const char*, data_run*);
};

class HexKernels : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (GetParam() == 16) {
      using k = record_kernels<16>;
      set_ = {k::decode_sum, {k::intel_hex_frames, k::srecord_frames}, {k::intel_hex_data, k::srecord_data}};
      return;
    }
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) {
      set_ = {decode_hex_sum_avx2,
              {intel_hex_frames_avx2, srecord_frames_avx2},
              {intel_hex_data_avx2, srecord_data_avx2}};
      return;
    }
#endif
    GTEST_SKIP() << "the processor has no AVX2";
  }
  kernel_set set_{};
};

INSTANTIATE_TEST_SUITE_P(Widths, HexKernels, testing::Values(16, 32),
                         [](const testing::TestParamInfo<int>& width) {
                           return std::to_string(width.param) + "Bytes";
                         });

// Characters next to the digits' ranges, and the bytes that signed
// compares get wrong.
const char kNearDigits[] = "/:@G`g \t\n\r\x01\x80\xB0\xC1\xE1\xFF";

std::string random_digits(std::mt19937* random, size_t n) {
  static const char kDigits[] = "0123456789ABCDEFabcdef";
  std::string text;
  for (size_t i = 0; i < n; ++i)
    text += kDigits[(*random)() % 22];
  return text;
}

TEST_P(HexKernels, DecodeSumMatchesTheReference) {
  std::mt19937 random(7);
  std::vector<size_t> counts;
  for (size_t count = 0; count <= 80; ++count)
    counts.push_back(count);
  for (size_t count : {95, 96, 97, 127, 128, 129, 200, 254, 255, 256})
    counts.push_back(count);
  for (size_t count : counts) {
    for (size_t align = 0; align < 32; ++align) {
      std::string digits = random_digits(&random, 2 * count);
      // Damage: none, then at the first, last and a random digit and at a
      // vector's edge.
      std::vector<size_t> places = {SIZE_MAX};
      if (count > 0)
        places.insert(places.end(),
                      {0, 2 * count - 1, random() % (2 * count), std::min<size_t>(31, 2 * count - 1)});
      for (size_t place : places) {
        SCOPED_TRACE(std::to_string(count) + " bytes at +" + std::to_string(align) + ", damaged at " +
                     std::to_string(place));
        std::string text = digits;
        if (place != SIZE_MAX)
          text[place] = kNearDigits[random() % (sizeof kNearDigits - 1)];
        // Whatever follows the digits is not theirs.
        std::string buffer =
            std::string(align, 'x') + text + random_digits(&random, 8) + std::string(64, 'G');
        std::vector<int> expected;
        unsigned start = random() % 1000;
        unsigned expected_sum = start;
        bool expected_ok = decode(buffer.data() + align, count, &expected, &expected_sum);
        std::vector<unsigned char> out(count + 48, 0xA5);
        unsigned sum = start;
        bool ok = set_.decode_sum(buffer.data() + align, count, out.data(), &sum);
        ASSERT_EQ(expected_ok, ok);
        for (size_t i = count + 16; i < out.size(); ++i)
          ASSERT_EQ(0xA5, out[i]) << "written at " << i << ", more than 16 bytes past the data";
        if (!ok)
          continue;
        EXPECT_EQ(expected_sum % 256, sum % 256);
        for (size_t i = 0; i < count; ++i)
          ASSERT_EQ(expected[i], out[i]) << "byte " << i;
      }
    }
  }
}

// One record of data bytes, plain or (one in rate) with one fault, and
// its line end.
// Half of the records continue at *next, the address after the last one's
// bytes, and some start just below the top of their address space (64 KiB
// for Intel HEX, 2, 3 or 4 bytes of address for S-record).
std::string random_record(std::mt19937* random, bool srecord, unsigned rate, uint64_t* next) {
  std::uniform_int_distribution<int> byte(0, 255);
  // Short records most, the longest ones and those at the edges of the
  // short path now and then.
  static const int kEdges[] = {0, 1, 2, 3, 4, 26, 27, 28, 29, 30, 31, 32, 33, 250, 251, 252, 255};
  unsigned type = srecord ? 1 + (*random)() % 3 : 0;
  unsigned width = srecord ? type + 1 : 2;
  int limit = srecord ? 255 - static_cast<int>(width) - 1 : 255;
  int count = (*random)() % 4 == 0 ? kEdges[(*random)() % 17] : byte(*random) % 40;
  count = std::min(count, (*random)() % 8 == 0 ? limit : std::min(limit, 40));
  std::vector<int> bytes = {srecord ? count + static_cast<int>(width) + 1 : count};
  uint64_t top = uint64_t{1} << (8 * width);
  uint64_t address = 0;
  for (unsigned i = 0; i < width; ++i)
    address = address << 8 | static_cast<uint64_t>(byte(*random));
  if ((*random)() % 2 == 0 && *next < top)
    address = *next;
  else if ((*random)() % 16 == 0)
    address = top - 1 - (*random)() % 300 % top;
  *next = address + static_cast<uint64_t>(count);
  for (unsigned i = width; i-- > 0;)
    bytes.push_back(static_cast<int>(address >> (8 * i) & 0xFF));
  if (!srecord)
    bytes.push_back(0);
  for (int i = 0; i < count; ++i)
    bytes.push_back(byte(*random));
  unsigned sum = 0;
  for (int b : bytes)
    sum += static_cast<unsigned>(b);
  bytes.push_back(static_cast<int>((srecord ? ~sum : 0x100 - sum % 256) & 0xFF));
  unsigned fault = (*random)() % rate;
  if (fault == 1)
    bytes.back() ^= (*random)() % 2 ? 0x80 : 0x01;
  else if (fault == 2)
    bytes[0] = (bytes[0] + ((*random)() % 2 ? 1 : 255)) & 0xFF;
  else if (fault == 3 && !srecord)
    bytes[3] = 1 + static_cast<int>((*random)() % 255);
  std::string text = srecord ? "S" + std::to_string(type) : ":";
  if (fault == 3 && srecord)
    text[1] = "0456789"[(*random)() % 7];
  char digits[3];
  for (int b : bytes) {
    snprintf(digits, sizeof digits, (*random)() % 2 ? "%02x" : "%02X", b);
    text += digits;
  }
  if (fault == 4)
    text[(*random)() % text.size()] = kNearDigits[(*random)() % (sizeof kNearDigits - 1)];
  static const char* const kEnds[] = {"\n", "\r\n", "\r", " \n", ""};
  return text + kEnds[fault == 5 ? 3 + (*random)() % 2 : (*random)() % 3];
}

// The first pass over a window of records must take what the reference
// takes, and the second must decode what the first took.
TEST_P(HexKernels, RunsMatchTheReference) {
  std::mt19937 random(9);
  for (int round = 0; round < 1200; ++round) {
    bool srecord = round % 2 == 1;
    size_t align = static_cast<size_t>(round / 2) % 32;
    SCOPED_TRACE("round " + std::to_string(round));
    std::string text;
    uint64_t next = 0;
    while (text.size() < 4000)
      text += random_record(&random, srecord, round % 3 == 0 ? 12 : 400, &next);
    std::string buffer = std::string(align, '\n') + text + std::string(2048, '\n');
    const char* start = buffer.data() + align;
    const char* limit = start + (random() % 2 ? text.size() : random() % text.size());
    size_t max = 1 + random() % 64;

    // The reference first pass: records at consecutive addresses share a
    // frame, and one whose bytes run past its 64 KiB (Intel HEX) or 4 GiB
    // (S-record) is not taken.
    std::vector<record_frame> expected;
    std::vector<record_frame> records;  // one each
    std::vector<int> expected_data;
    const char* q = start;
    plain_record r;
    uint32_t line = 0;
    uint64_t space = srecord ? uint64_t{1} << 32 : uint64_t{1} << 16;
    while (q < limit && plain(q, srecord, &r)) {
      record_frame record = {r.address, static_cast<uint32_t>(r.data.size()),
                             static_cast<uint32_t>(q - start), line};
      if (record.address + record.count > space)
        break;
      if (!expected.empty() && expected.back().address + expected.back().count == record.address) {
        expected.back().count += record.count;
      } else {
        if (expected.size() == max)
          break;
        expected.push_back(record);
      }
      records.push_back(record);
      ++line;
      expected_data.insert(expected_data.end(), r.data.begin(), r.data.end());
      q = past_line_end(q + r.length);
    }
    record_frame frames[64];
    const char* p = start;
    uint64_t lines = 99;
    size_t n = set_.frames[srecord](&p, limit, frames, max, &lines);
    ASSERT_EQ(expected.size(), n);
    EXPECT_EQ(q - start, p - start);
    EXPECT_EQ(line, lines);
    for (size_t i = 0; i < n; ++i) {
      SCOPED_TRACE("frame " + std::to_string(i));
      EXPECT_EQ(expected[i].address, frames[i].address);
      EXPECT_EQ(expected[i].count, frames[i].count);
      EXPECT_EQ(expected[i].offset, frames[i].offset);
      EXPECT_EQ(expected[i].line, frames[i].line);
    }

    // The second pass over what the first took, in room for all of it or
    // for only part: it stops while room for one more record is left.
    constexpr size_t kRoom = 256 + 32;
    size_t size = kRoom + (random() % 2 ? expected_data.size() : random() % (expected_data.size() + 1));
    size_t fits = 0;
    size_t decoded = 0;
    while (fits < records.size() && size - decoded >= kRoom)
      decoded += records[fits++].count;
    std::vector<unsigned char> out(size, 0xA5);
    data_run run{out.data(), size, kRoom, 0, 0, 77};
    const char* d = start;
    set_.data[srecord](&d, p, &run);
    ASSERT_EQ(decoded, run.produced);
    EXPECT_EQ(fits, run.lines);
    EXPECT_EQ(fits < records.size() ? start + records[fits].offset : p, d);
    EXPECT_EQ(fits > 0 ? fits - 1 : 77, run.last_line);
    for (size_t i = 0; i < decoded; ++i)
      ASSERT_EQ(expected_data[i], out[i]) << "byte " << i;
  }
}

}  // namespace
