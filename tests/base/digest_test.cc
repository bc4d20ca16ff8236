#include "base/digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"

using namespace ovpack;

namespace {

struct published_vector {
  std::string bytes;
  const char* sha256;  // nullptr where none is published
  std::optional<uint32_t> crc32;
};

// SHA-256's from FIPS 180-2's examples, CRC-32's the check value of the
// catalogue of CRCs ("123456789").
const published_vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", 0},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", std::nullopt},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1", std::nullopt},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
     std::nullopt},
    {"123456789", nullptr, 0xCBF43926},
};

// Pieces that start and end at every place in SHA-256's 64-byte block.
void add_unevenly(digest& d, const std::string& bytes) {
  static const size_t kPieces[] = {1, 63, 64, 65, 2, 127, 4099};
  size_t at = 0;
  for (size_t i = 0; at < bytes.size(); ++i) {
    size_t piece = std::min(kPieces[i % std::size(kPieces)], bytes.size() - at);
    d.add(bytes.data() + at, piece);
    at += piece;
  }
}

TEST(Digest, PublishedVectors) {
  for (const published_vector& v : kVectors) {
    SCOPED_TRACE(v.bytes.substr(0, 60));
    digest d(true);
    add_unevenly(d, v.bytes);
    if (v.sha256) {
      EXPECT_EQ(v.sha256, sha256_text(d.sha256()));
    }
    if (v.crc32) {
      EXPECT_EQ(*v.crc32, d.crc32());
    }
  }
}

std::string hex32(uint32_t value) {
  char text[9];
  snprintf(text, sizeof text, "%08x", value);
  return text;
}

// Values read part-way are those of the bytes so far, and reading them
// leaves the running digest as it was: the bytes after a cut still count
// on from it, as python3's hashlib and zlib say over the same bytes.
TEST(Digest, ReadPartWayAgreesWithPython) {
  scratch_directory scratch;
  std::mt19937 random(20261222);
  std::string bytes(1 << 20 | 12345, '\0');
  for (char& byte : bytes)
    byte = static_cast<char>(random());
  write_file("bytes", bytes);
  const std::vector<size_t> cuts = {0, 1, 64, 1000, 65536, bytes.size() - 1, bytes.size()};

  std::string command =
      "python3 -c 'import hashlib, sys, zlib\n"
      "data = open(\"bytes\", \"rb\").read()\n"
      "for cut in sys.argv[1:]:\n"
      "    part = data[:int(cut)]\n"
      "    print(hashlib.sha256(part).hexdigest(), \"%08x\" % zlib.crc32(part))'";
  for (size_t cut : cuts)
    command += " " + std::to_string(cut);
  ASSERT_EQ(0, std::system((command + " >expected").c_str()));

  digest d(true);
  std::ostringstream got;
  size_t at = 0;
  for (size_t cut : cuts) {
    add_unevenly(d, bytes.substr(at, cut - at));
    at = cut;
    got << sha256_text(d.sha256()) << ' ' << hex32(d.crc32()) << '\n';
  }
  EXPECT_EQ(read_file("expected"), got.str());
}

TEST(Digest, WithoutCrc32ReportsZero) {
  digest d;
  d.add("123456789", 9);
  EXPECT_EQ(0u, d.crc32());
  EXPECT_EQ("15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225", sha256_text(d.sha256()));
}

}  // namespace
