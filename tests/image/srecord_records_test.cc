// S-records at the edges of what the reader takes: checksums nearly
// right, records other than data that carry data, data that ends at or
// crosses 4 GiB, and faults deep in a large file. The cases run in every
// text setting, so the fast path meets each of them as well as the
// general one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image_test_support.h"

using namespace ovpack;

namespace {

using srec::record;

const std::string kEnd = "S9030000FC";

// The short records (a count of at most 32) take another path through
// the first pass's checks than the long ones.
TEST(SrecordRecords, ChecksumsOffByOneOrBy0x80AreRefused) {
  scratch_directory dir;
  std::vector<refused_case> cases;
  for (unsigned type : {1u, 2u, 3u}) {
    unsigned width = type + 1;
    // The longest short record and the shortest long one among them.
    for (unsigned size : {1u, 4u, 31 - width, 32 - width, 32u, 250u}) {
      std::string data = pattern_bytes(size, static_cast<unsigned>(size));
      // Count, then the address 0x000120 in width bytes.
      unsigned sum = width + static_cast<unsigned>(size) + 1 + 0x01 + 0x20;
      for (char c : data)
        sum += static_cast<unsigned char>(c);
      unsigned right = ~sum & 0xFF;
      for (unsigned off : {1u, 0x80u, 0xFFu}) {
        unsigned stored = (right + off) & 0xFF;
        cases.push_back({"S" + std::to_string(type) + ", " + std::to_string(size) +
                             " data bytes, checksum off by " + byte_text(off),
                         record(type, width, 0x0120, data, static_cast<int>(stored)) + "\n" + kEnd + "\n", 1,
                         ": checksum " + byte_text(stored) + ", expected " + byte_text(right)});
      }
    }
  }
  expect_refused("app.s19", image_format::srecord, srec_prefix(), cases);
}

TEST(SrecordRecords, CountAndEndRecordsThatCarryDataAreRefused) {
  scratch_directory dir;
  std::vector<refused_case> cases;
  constexpr unsigned kWidths[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
  for (unsigned type : {5u, 6u, 7u, 8u, 9u}) {
    for (unsigned size : {1u, 4u, 32u, 255 - kWidths[type] - 1}) {
      std::string kind = type <= 6 ? " record holds only its count, this one has "
                                   : " record holds only its start address, this one has ";
      std::string text = record(type, kWidths[type], type <= 6 ? 0 : 0x0120, pattern_bytes(size, 20)) + "\n";
      cases.push_back({"S" + std::to_string(type) + " with " + std::to_string(size) + " data bytes",
                       type <= 6 ? text + kEnd + "\n" : text, 1,
                       ": an S" + std::to_string(type) + kind + std::to_string(size) +
                           (size == 1 ? " more byte" : " more bytes")});
    }
  }
  expect_refused("app.s19", image_format::srecord, srec_prefix(), cases);
}

TEST(SrecordRecords, DataAcross4GiBIsRefused) {
  scratch_directory dir;
  const std::vector<refused_case> cases = {
      {"16 bytes at 0xfffffff1", record(3, 4, 0xFFFFFFF1, pattern_bytes(16, 21)) + "\n" + kEnd, 1,
       ": data at 0xfffffff1..0x100000000 lies at or beyond 4 GiB"},
      {"250 bytes at 0xffffff07", record(3, 4, 0xFFFFFF07, pattern_bytes(250, 22)) + "\n" + kEnd, 1,
       ": data at 0xffffff07..0x100000000 lies at or beyond 4 GiB"},
      {"250 bytes at 0xffffffff", record(3, 4, 0xFFFFFFFF, pattern_bytes(250, 23)) + "\n" + kEnd, 1,
       ": data at 0xffffffff..0x1000000f8 lies at or beyond 4 GiB"},
      {"16 bytes at 0xfffffff8 after a record that ends there",
       record(3, 4, 0xFFFFFFE8, pattern_bytes(16, 24)) + "\n" +
           record(3, 4, 0xFFFFFFF8, pattern_bytes(16, 25)) + "\n" + kEnd,
       2, ": data at 0xfffffff8..0x100000007 lies at or beyond 4 GiB"},
  };
  expect_refused("app.s19", image_format::srecord, srec_prefix(), cases);
}

TEST(SrecordRecords, DataUpTo4GiBAndLongHeadersAreTakenAsObjcopyTakesThem) {
  SKIP_WITHOUT("objcopy");
  scratch_directory dir;
  auto lines = [](const std::vector<std::string>& records) {
    std::string text;
    for (const std::string& r : records)
      text += r + "\n";
    return text + kEnd + "\n";
  };
  const std::string a = pattern_bytes(16, 26);
  const std::vector<accepted_case> cases = {
      {"16 bytes at 0xfffffff0", lines({record(3, 4, 0xFFFFFFF0, a)}), 0xFFFFFFF0},
      {"250 bytes at 0xffffff06", lines({record(3, 4, 0xFFFFFF06, pattern_bytes(250, 27))}), 0xFFFFFF06},
      {"1 byte at 0xffffffff after 16 below it",
       lines({record(3, 4, 0xFFFFFFEF, a), record(3, 4, 0xFFFFFFFF, "x")}), 0xFFFFFFEF},
      {"a header of 252 bytes", lines({record(0, 2, 0, pattern_bytes(252, 28)), record(1, 2, 0x100, a)}),
       0x100},
      {"S1 of 252 bytes and S2 of 251",
       lines({record(1, 2, 0x1000, pattern_bytes(252, 29)), record(2, 3, 0x10FC, pattern_bytes(251, 30))}),
       0x1000},
  };
  expect_as_objcopy("app.s19", "srec", cases);
}

// 3000 records of 16 bytes, 44 bytes a line with CR LF: the first 128 KiB
// that the reader buffers end inside record 2979.
TEST(SrecordRecords, FaultsDeepInALargeFileNameTheirLine) {
  SKIP_WITHOUT("objcopy");
  scratch_directory dir;
  expect_faults_found_deep(
      "app.s19", "srec", kEnd, 8, {1u, 2u, 700u, 2978u, 2979u, 2980u, 2999u, kLargeFileRecords},
      [](unsigned i, int checksum) { return record(1, 2, 16 * (i - 1), pattern_bytes(16, i), checksum); });
}

}  // namespace
