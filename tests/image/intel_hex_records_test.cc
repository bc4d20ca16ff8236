// Intel HEX records at the edges of what the reader takes: checksums
// nearly right, long records that are not data, base records of the wrong
// size, data that ends at a 64 KiB segment's end or at 4 GiB, and faults
// deep in a large file. The cases run in every text setting, so the fast
// path meets each of them as well as the general one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image_test_support.h"

using namespace ovpack;

namespace {

using ihex::record;
using ihex::upper;

// The count, address and type bytes add up to 0x01, so the checksum is 0x100 - 0x01 = 0xFF. The
// string carries no line end: some cases below add one, others let the text stop right after the
// record.
const std::string kEnd = ":00000001FF";

// The short records take another path through the first pass's checks
// than those of more than 27 data bytes (over 64 digits).
TEST(IntelHexRecords, ChecksumsOffByOneOrBy0x80AreRefused) {
  scratch_directory dir;
  std::vector<refused_case> cases;
  for (size_t count : {1, 4, 27, 28, 32, 255}) {
    std::string data = pattern_bytes(count, static_cast<unsigned>(count));
    unsigned sum = static_cast<unsigned>(count) + 0x01 + 0x20;  // count, address 0x0120, type 00
    for (char c : data)
      sum += static_cast<unsigned char>(c);
    // The checksum brings the sum of the record's bytes to 0 modulo 256: a sum of 0x122 gives
    // 0x100 - 0x22 = 0xDE. The outer mask turns 0x100 into 0 when the sum's low byte is 0. Another
    // type adds to the sum, hence right - type further down, which byte_text cuts to one byte.
    unsigned right = (0x100 - (sum & 0xFF)) & 0xFF;
    for (unsigned off : {1u, 0x80u, 0xFFu}) {
      // Adding 0xFF is one less modulo 256: a right value of 0xDE is stored as 0xDF, 0x5E and 0xDD
      // in turn.
      unsigned stored = (right + off) & 0xFF;
      cases.push_back({std::to_string(count) + " data bytes, checksum off by " + byte_text(off),
                       record(0, 0x0120, data, static_cast<int>(stored)) + "\n" + kEnd + "\n", 1,
                       ": checksum " + byte_text(stored) + ", expected " + byte_text(right)});
    }
    // The checksum of a data record on a record of another type: the fast
    // path must not take it for data.
    for (unsigned type : {1u, 4u, 0x80u})
      if (count != 1)
        cases.push_back(
            {std::to_string(count) + " bytes of type " + byte_text(type) + ", checksum as for data",
             record(type, 0x0120, data, static_cast<int>(right)) + "\n" + kEnd + "\n", 1,
             ": checksum " + byte_text(right) + ", expected " + byte_text(right - type)});
  }
  expect_refused("app.hex", image_format::intel_hex, ihex_prefix(), cases);
}

TEST(IntelHexRecords, RecordsOtherThanDataAreRefusedForTheirCountOrType) {
  scratch_directory dir;
  std::vector<refused_case> cases;
  for (size_t count : {32, 255})
    cases.push_back({"end record of " + std::to_string(count) + " bytes",
                     record(1, 0, pattern_bytes(count, 1)) + "\n" + kEnd + "\n", 1,
                     ": an end-of-file record holds no data, this one has count " +
                         byte_text(static_cast<unsigned>(count))});
  // Counts on both sides of the 2 that is allowed, and two long ones.
  for (unsigned type : {2u, 4u})
    for (size_t count : {0, 1, 3, 32, 255})
      cases.push_back({"type " + byte_text(type) + " record of " + std::to_string(count) + " bytes",
                       record(type, 0, pattern_bytes(count, 2)) + "\n" + kEnd + "\n", 1,
                       ": a type " + byte_text(type) + " record holds 2 bytes, this one has count " +
                           byte_text(static_cast<unsigned>(count))});
  for (unsigned type : {6u, 0x10u, 0x80u, 0xFFu})
    for (size_t count : {4, 32, 255})
      cases.push_back({"type " + byte_text(type) + " record of " + std::to_string(count) + " bytes",
                       record(type, 0, pattern_bytes(count, 3)) + "\n" + kEnd + "\n", 1,
                       ": record type " + byte_text(type) + " is none of the Intel HEX types 0x00 to 0x05"});
  expect_refused("app.hex", image_format::intel_hex, ihex_prefix(), cases);
}

const char kSegmentEnd[] =
    ": data runs past the end of the 64 KiB segment at 0x00010000 (a type 02 segment does not wrap)";

TEST(IntelHexRecords, DataPastASegmentOr4GiBIsRefused) {
  scratch_directory dir;
  // 0x1000 * 16 puts the segment at 0x10000, the address kSegmentEnd names; the type 04 base below
  // gives 0xFFFF0000, the last 64 KiB under 4 GiB.
  const std::string segment = record(2, 0, upper(0x1000)) + "\n";
  const std::string top = record(4, 0, upper(0xFFFF)) + "\n";
  const std::vector<refused_case> cases = {
      {"type 02: 16 bytes at 0xfff1", segment + record(0, 0xFFF1, pattern_bytes(16, 4)) + "\n" + kEnd, 2,
       kSegmentEnd},
      {"type 02: 255 bytes at 0xff02", segment + record(0, 0xFF02, pattern_bytes(255, 5)) + "\n" + kEnd, 2,
       kSegmentEnd},
      {"type 02: 32 bytes at 0xfff0 after a record that ends there",
       segment + record(0, 0xFFD0, pattern_bytes(32, 6)) + "\n" + record(0, 0xFFF0, pattern_bytes(32, 7)) +
           "\n" + kEnd,
       3, kSegmentEnd},
      {"4 GiB: 16 bytes at 0xfff1", top + record(0, 0xFFF1, pattern_bytes(16, 8)) + "\n" + kEnd, 2,
       ": data at 0xfffffff1..0x100000000 lies at or beyond 4 GiB"},
      {"4 GiB: 255 bytes at 0xff02", top + record(0, 0xFF02, pattern_bytes(255, 9)) + "\n" + kEnd, 2,
       ": data at 0xffffff02..0x100000000 lies at or beyond 4 GiB"},
  };
  expect_refused("app.hex", image_format::intel_hex, ihex_prefix(), cases);
}

TEST(IntelHexRecords, DataUpToASegmentOr4GiBIsTakenAsObjcopyTakesIt) {
  SKIP_WITHOUT("objcopy");
  scratch_directory dir;
  const std::string a = pattern_bytes(16, 10);
  const std::string b = pattern_bytes(2, 11);
  const std::string c = pattern_bytes(255, 12);
  auto lines = [](const std::vector<std::string>& records) {
    std::string text;
    for (const std::string& r : records)
      text += r + "\n";
    return text + kEnd + "\n";
  };
  // The start is the lowest address, not the first record's: in the second case b at 0x10000 lies
  // below a at 0x1FFF0. The limits are met exactly, as in 0xFF01 + 255 = 0x10000, while after a
  // type 04 record or with no base record data may run on past 64 KiB.
  const std::vector<accepted_case> cases = {
      {"type 02: 16 bytes at 0xfff0, then the next segment's start",
       lines(
           {record(2, 0, upper(0x1000)), record(0, 0xFFF0, a), record(2, 0, upper(0x2000)), record(0, 0, b)}),
       0x1FFF0},
      {"type 02: 16 bytes at 0xfff0, then its own segment's start",
       lines({record(2, 0, upper(0x1000)), record(0, 0xFFF0, a), record(0, 0, b)}), 0x10000},
      {"type 02: 255 bytes at 0xff01", lines({record(2, 0, upper(0x1000)), record(0, 0xFF01, c)}), 0x1FF01},
      {"type 04: 16 bytes at 0xfff0, then the next 64 KiB",
       lines({record(4, 0, upper(1)), record(0, 0xFFF0, a), record(4, 0, upper(2)), record(0, 0, b)}),
       0x1FFF0},
      {"type 04: 16 bytes at 0xfff8 run on into the next 64 KiB",
       lines({record(4, 0, upper(1)), record(0, 0xFFF8, a), record(0, 0xFFE8, a)}), 0x1FFE8},
      {"no base record: 255 bytes at 0xff80 run on past 64 KiB", lines({record(0, 0xFF80, c)}), 0xFF80},
      {"4 GiB: 16 bytes at 0xfff0", lines({record(4, 0, upper(0xFFFF)), record(0, 0xFFF0, a)}), 0xFFFFFFF0},
      {"4 GiB: 255 bytes at 0xff01", lines({record(4, 0, upper(0xFFFF)), record(0, 0xFF01, c)}), 0xFFFFFF01},
  };
  expect_as_objcopy("app.hex", "ihex", cases);
}

// 3000 records of 16 bytes, 45 bytes a line with CR LF: the first 128 KiB
// that the reader buffers end inside record 2913.
TEST(IntelHexRecords, FaultsDeepInALargeFileNameTheirLine) {
  SKIP_WITHOUT("objcopy");
  scratch_directory dir;
  expect_faults_found_deep(
      "app.hex", "ihex", kEnd, 9, {1u, 2u, 700u, 2912u, 2913u, 2914u, 2999u, kLargeFileRecords},
      [](unsigned i, int checksum) { return record(0, 16 * (i - 1), pattern_bytes(16, i), checksum); });
}

}  // namespace
