/*
 * Checks how a stored image is compared with an expected one, and how header fields are compared
 * with the values given for them. An image_comparison pulls the expected bytes from an
 * image_source while the stored bytes are pushed into it: start with the header, take once for
 * each block, then finish, which puts the outcome into a verify_result. The tests vary block
 * sizes, piece sizes and start addresses independently, since none of the cuts may change the
 * result. Some expectations are written by hand, others come from a simple model of addresses and
 * bytes.
 */
#include "data_file/expectations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "test_util.h"

using namespace ovpack;

namespace {

// An expected image that hands its bytes out in pieces of the given sizes,
// in turn: the comparison must line them up with the stored blocks however
// the two are cut.
class piece_source : public image_source {
 public:
  piece_source(std::string bytes, std::vector<size_t> pieces) : bytes_(std::move(bytes)), pieces_(pieces) {}
  bool read(unsigned char* data, size_t size, size_t* count, std::string*) override {
    // The sizes are used in rotation, so the list must not be empty: the modulo would divide by
    // zero. Once the image is used up, read still succeeds and reports a count of 0.
    size_t piece = pieces_[next_++ % pieces_.size()];
    *count = std::min({size, piece, bytes_.size() - done_});
    memcpy(data, bytes_.data() + done_, *count);
    done_ += *count;
    return true;
  }
  bool finish(std::string*) override { return true; }

 private:
  std::string bytes_;
  std::vector<size_t> pieces_;
  size_t next_ = 0;
  // Cannot pass the image's size, because each count is capped at what is left; the subtraction in
  // read therefore does not wrap.
  size_t done_ = 0;
};

// Feeds the stored image, packed at stored_at, in blocks of block bytes;
// the expected image starts at expected_at.
verify_result compare_at(const std::string& stored, uint32_t stored_at, const std::string& expected,
                         std::optional<uint32_t> expected_at, size_t block, std::vector<size_t> pieces,
                         std::vector<std::string> names = {"app.hex"}) {
  // The comparison is given a pointer to the source, so the source is declared first and outlives
  // it.
  piece_source source(expected, pieces);
  image_comparison comparison(&source, names, expected_at);
  verify_result result;
  // The address must be in the header before start is called. The program size is not set, so the
  // stored length in the results comes from the bytes taken.
  result.header.program_address.set(stored_at);
  std::string err;
  EXPECT_TRUE(comparison.start(result.header, &err));
  // The last block may be short: 1000 bytes in blocks of 7 give 142 full blocks and one of 6. A
  // block size of 0 would never end the loop.
  for (size_t at = 0; at < stored.size(); at += block) {
    std::string part = stored.substr(at, block);
    EXPECT_TRUE(comparison.take(reinterpret_cast<const unsigned char*>(part.data()), part.size(), &err));
  }
  // Only this call says that no stored block follows, so that expected bytes still unread can be
  // counted as differences.
  EXPECT_TRUE(comparison.finish(&result, &err)) << err;
  return result;
}

verify_result compare(const std::string& stored, const std::string& expected, size_t block,
                      std::vector<size_t> pieces) {
  return compare_at(stored, 0x8000, expected, 0x8000, block, pieces);
}

// The values repeat only after 256 bytes, since 7 is odd. Two copies shifted by less than that
// differ at every byte, so a comparison that lines them up wrongly cannot pass by chance.
std::string pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>(i * 7);
  return bytes;
}

// One read for a whole test image, a mix of sizes that drifts against the blocks, and small pieces
// that match the blocks of 7 but not those of 256.
const std::vector<std::vector<size_t>> kPieces = {{4096}, {1, 3, 250}, {7}};

TEST(ImageComparison, CountsDifferencesWhateverThePieces) {
  std::string image(1000, '\0');
  for (size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<char>(i * 7);
  std::string changed = image;
  // In blocks of 256 the three changes fall inside the second block, on its last byte, and on the
  // last byte of the short final block.
  changed[300] ^= 1;
  changed[511] ^= 1;
  changed[999] ^= 1;
  // A byte that only one side has counts as a difference. With 990 of 1000 bytes expected, the
  // count is 10 and the first address is 0x8000 + 990, just past the shorter image.
  struct Case {
    const char* what;
    std::string expected;
    uint64_t count;  // 0: no failure
    uint64_t first;
  } cases[] = {
      {"the same", image, 0, 0},
      {"three bytes changed", changed, 3, 0x8000 + 300},
      {"one byte more expected", image + "x", 1, 0x8000 + 1000},
      {"ten bytes fewer expected", image.substr(0, 990), 10, 0x8000 + 990},
      {"nothing expected", "", 1000, 0x8000},
  };
  for (const Case& c : cases) {
    for (size_t block : {size_t{1000}, size_t{7}, size_t{256}}) {
      for (const std::vector<size_t>& pieces : kPieces) {
        SCOPED_TRACE(std::string(c.what) + ", blocks of " + std::to_string(block) + ", pieces from " +
                     std::to_string(pieces[0]));
        verify_result result = compare(image, c.expected, block, pieces);
        if (c.count == 0) {
          EXPECT_TRUE(result.failures.empty());
          continue;
        }
        // However many bytes differ, the image gives one failure. Its two values are the lengths
        // in bytes; the number of differences and the first address are in image_diff.
        ASSERT_EQ(1u, result.failures.size());
        EXPECT_STREQ("image", result.failures[0].field);
        EXPECT_EQ(1000u, result.failures[0].stored_value);
        EXPECT_EQ(c.expected.size(), result.failures[0].expected_value);
        EXPECT_EQ(c.count, result.image_diff.count);
        EXPECT_EQ(c.first, result.image_diff.first_address);
      }
    }
  }
}

// Bytes are compared at their addresses: the stored image at its program
// address, the expected one at its own start. The report's line after
// "image: " is written here by hand from that rule.
TEST(ImageComparison, ComparesByAddress) {
  const std::string image = pattern(1000);  // stored at 0x8000..0x83e7
  std::string one_changed = image.substr(100);
  // This image starts 100 bytes into the stored one, so address 0x8200 is its index 512 - 100 =
  // 412.
  one_changed[0x200 - 100] ^= 0x40;  // the byte at 0x8200
  std::string unplaced = image;
  unplaced[0x123] ^= 1;
  // The line goes through the addresses from low to high: what one side has alone, the overlap,
  // then what is left. For 20 bytes at 0x800a, 10 stored bytes lie below, the overlap ends at
  // 0x800a + 19 = 0x801d, and 1000 - 10 - 20 = 970 stored bytes lie above.
  struct Case {
    const char* what;
    std::string expected;
    std::optional<uint32_t> at;
    std::vector<std::string> names;
    std::string line;  // empty: no failure
  } cases[] = {
      {"the same bytes, from 100 bytes in",
       image.substr(100),
       0x8064,
       {"app.hex"},
       "stored 1000 bytes, expected 900 bytes as in 'app.hex': 100 bytes at 0x00008000..0x00008063 are only "
       "stored; the 900 bytes at 0x00008064..0x000083e7 are the same"},
      {"one byte changed at 0x8200",
       one_changed,
       0x8064,
       {"app.hex"},
       "stored 1000 bytes, expected 900 bytes as in 'app.hex': 100 bytes at 0x00008000..0x00008063 are only "
       "stored; of the 900 bytes at 0x00008064..0x000083e7, 1 differs, the first at 0x00008200"},
      {"16 bytes more below",
       std::string(16, 'x') + image,
       0x7ff0,
       {"app.hex"},
       "stored 1000 bytes, expected 1016 bytes as in 'app.hex': 16 bytes at 0x00007ff0..0x00007fff are only "
       "expected; the 1000 bytes at 0x00008000..0x000083e7 are the same"},
      {"within the stored image",
       image.substr(10, 20),
       0x800a,
       {"app.hex", "boot.hex"},
       "stored 1000 bytes, expected 20 bytes as in 'app.hex' and 'boot.hex': 10 bytes at "
       "0x00008000..0x00008009 are only stored; the 20 bytes at 0x0000800a..0x0000801d are the same; 970 "
       "bytes at 0x0000801e..0x000083e7 are only stored"},
      {"past the stored image's end",
       image.substr(500) + "xy",
       0x81f4,
       {"app.hex"},
       "stored 1000 bytes, expected 502 bytes as in 'app.hex': 500 bytes at 0x00008000..0x000081f3 are only "
       "stored; the 500 bytes at 0x000081f4..0x000083e7 are the same; 2 bytes at 0x000083e8..0x000083e9 are "
       "only expected"},
      {"above, apart",
       "ab",
       0x9000,
       {"app.hex"},
       "stored 1000 bytes, expected 2 bytes as in 'app.hex': 1000 bytes at 0x00008000..0x000083e7 are only "
       "stored; no address holds bytes of both; 2 bytes at 0x00009000..0x00009001 are only expected"},
      {"below, apart",
       "a",
       0x100,
       {"app.hex"},
       "stored 1000 bytes, expected 1 bytes as in 'app.hex': 1 byte at 0x00000100 is only expected; no "
       "address holds bytes of both; 1000 bytes at 0x00008000..0x000083e7 are only stored"},
      {"one byte each",
       image.substr(1, 1),
       0x8001,
       {"app.hex"},
       "stored 1000 bytes, expected 1 bytes as in 'app.hex': 1 byte at 0x00008000 is only stored; the 1 byte "
       "at 0x00008001 is the same; 998 bytes at 0x00008002..0x000083e7 are only stored"},
      // At one address the line is the one it always was.
      {"the same start, one byte more",
       image + "z",
       0x8000,
       {"app.hex"},
       "stored 1000 bytes, expected 1001 bytes as in 'app.hex': 1 byte differs, the first at 0x000083e8"},
      {"a raw image no -a placed lies where the stored one does",
       unplaced,
       std::nullopt,
       {"app.bin"},
       "stored 1000 bytes, expected 1000 bytes as in 'app.bin': 1 byte differs, the first at 0x00008123"},
      {"the same image", image, 0x8000, {"app.hex"}, ""},
      {"a raw image that is the same", image, std::nullopt, {"app.bin"}, ""},
  };
  for (const Case& c : cases) {
    for (size_t block : {size_t{1000}, size_t{7}, size_t{256}}) {
      for (const std::vector<size_t>& pieces : kPieces) {
        SCOPED_TRACE(std::string(c.what) + ", blocks of " + std::to_string(block) + ", pieces from " +
                     std::to_string(pieces[0]));
        verify_result result = compare_at(image, 0x8000, c.expected, c.at, block, pieces, c.names);
        std::string printed = capture([&](FILE* out) { print_verify_report("l.ovp", result, out); });
        if (c.line.empty()) {
          // For equal images only the first 11 characters are compared, the file name and the
          // verdict; the rest of the line is left open.
          EXPECT_EQ(printed.substr(0, 11), "l.ovp: ok, ");
          continue;
        }
        EXPECT_EQ("l.ovp: image: " + c.line + "\n", printed);
        // The report line lists every given name, but the result keeps the first one.
        EXPECT_EQ(c.names[0], result.image_diff.expected_name);
      }
    }
  }
}

// The count and the first address, against a map of address to byte, for
// expected images that start anywhere around the stored one.
TEST(ImageComparison, CountsAsAMapOfAddresses) {
  // Both cut from one pattern that starts at base: equal bytes at equal
  // addresses but for the one changed.
  const uint32_t base = 0x1000 - 40;
  const uint32_t stored_at = 0x1000;
  // The pattern starts at base, 40 bytes below the stored image, so the stored byte at 0x1000 is
  // the pattern's byte 40.
  const std::string stored = pattern(340).substr(40);
  // The starts run from 40 bytes below the stored image to 38 bytes past its end, so the expected
  // image lies below, across, inside and above it.
  for (uint32_t at = base; at < stored_at + 340; at += 9) {
    // From an empty image to one of 400 bytes, which can cover the 300 stored bytes on both sides.
    for (size_t size : {size_t{0}, size_t{1}, size_t{33}, size_t{300}, size_t{400}}) {
      // Dropping the first at - base bytes ties each value to its address: an image at base + 9
      // begins with the pattern's byte 9.
      std::string expected = pattern(size + (at - base)).substr(at - base);
      if (size > 20)
        expected[size / 2] ^= 0x21;
      // The model the results are checked against: one map for the stored bytes, one for the
      // expected, both keyed by address.
      std::map<uint64_t, char> a, b;
      for (size_t i = 0; i < stored.size(); ++i)
        a[stored_at + i] = stored[i];
      for (size_t i = 0; i < expected.size(); ++i)
        b[at + i] = expected[i];
      uint64_t count = 0;
      uint64_t first = 0;
      // The bound lies above every address used: the highest start is 4434, and 400 bytes from
      // there end below 0x2000.
      for (uint64_t address = 0; address < 0x2000; ++address) {
        bool in_a = a.count(address) != 0, in_b = b.count(address) != 0;
        // An address differs unless both sides hold it with the same byte. Membership is tested
        // first because looking up a missing key with [] would insert it.
        if ((in_a || in_b) && !(in_a && in_b && a[address] == b[address])) {
          // Addresses are visited in rising order, so the first difference met is the lowest one.
          if (count++ == 0)
            first = address;
        }
      }
      SCOPED_TRACE("expected " + std::to_string(size) + " bytes at " + std::to_string(at));
      // Blocks of 64 against pieces of 5 and 100 keep the two sides cut at different places.
      verify_result result = compare_at(stored, stored_at, expected, at, 64, {5, 100});
      if (count == 0) {
        EXPECT_TRUE(result.failures.empty());
        continue;
      }
      ASSERT_EQ(1u, result.failures.size());
      EXPECT_EQ(count, result.image_diff.count);
      EXPECT_EQ(first, result.image_diff.first_address);
      EXPECT_EQ(at != stored_at, result.image_diff.starts_differ);
    }
  }
}

// An expected image of size bytes (none: endless, as /dev/zero from a
// pipe), all zero, handed out as large as asked.
class zero_source : public image_source {
 public:
  explicit zero_source(std::optional<uint64_t> size) : size_(size) {}
  // Without a size each read is filled completely, so the end never comes and the comparison has
  // to stop by itself. With a size, the last read is cut to what is left and later ones give 0.
  bool read(unsigned char* data, size_t size, size_t* count, std::string*) override {
    *count = size_ ? static_cast<size_t>(std::min<uint64_t>(size, *size_ - done_)) : size;
    memset(data, 0, *count);
    done_ += *count;
    return true;
  }
  bool finish(std::string*) override { return true; }

 private:
  std::optional<uint64_t> size_;
  // Needs 64 bits, because one of the sizes tested is 0x100000000, which a 32-bit count could not
  // reach.
  uint64_t done_ = 0;
};

// An expected image is read no further than the longest one a data file
// holds, 0xffffffff bytes, whether it lies where the stored one does or
// elsewhere; one that is longer, or never ends, fails the comparison with
// a line that names it.
TEST(ImageComparison, ExpectedImageIsReadNoFurtherThanADataFileHolds) {
  const std::string too_long =
      "image '/dev/zero' given to --expect is larger than 4294967295 bytes, the most a data file holds";
  struct Case {
    std::optional<uint64_t> size;
    std::optional<uint32_t> at;
    bool fits;
  };
  // The limit is on length, not on addresses: 0xffffffff bytes from 0x1000 run to 0x100000ffe,
  // beyond 32 bits, and are still accepted. One byte more is refused. The start at 0x9000 lies
  // above the stored image, which ends at 0x83e7, so there the two never overlap.
  const Case cases[] = {
      {0xFFFFFFFF, std::nullopt, true},    {0xFFFFFFFF, 0x1000, true},
      {0x100000000, std::nullopt, false},  {0x100000000, 0x1000, false},
      {std::nullopt, std::nullopt, false}, {std::nullopt, 0x8000, false},
      {std::nullopt, 0x9000, false},
  };
  // Zeros, like the source, so that only the lengths can differ.
  const std::string stored(1000, '\0');
  for (const Case& c : cases) {
    SCOPED_TRACE((c.size ? std::to_string(*c.size) : "endless") + " bytes at " +
                 (c.at ? std::to_string(*c.at) : "the stored start"));
    zero_source source(c.size);
    image_comparison comparison(&source, {"/dev/zero"}, c.at);
    verify_result result;
    result.header.program_address.set(0x8000);
    std::string err;
    // The chain stops at the first call that fails, which leaves that call's message in err. Which
    // of the three notices the excess length is left open.
    bool ok = comparison.start(result.header, &err) &&
              comparison.take(reinterpret_cast<const unsigned char*>(stored.data()), stored.size(), &err) &&
              comparison.finish(&result, &err);
    EXPECT_EQ(c.fits, ok) << err;
    if (c.fits) {
      // A length that fits is still not the stored one, so the comparison runs through and reports
      // the image as different.
      ASSERT_EQ(1u, result.failures.size());
      EXPECT_EQ(0xFFFFFFFFu, result.failures[0].expected_value);
    } else {
      EXPECT_EQ(too_long, err);
    }
  }
}

// Only the fields given are compared, in header field order and before the
// image's failure; the password's failure carries no value.
TEST(CheckGivenFields, GivenFieldsOnlyAndThePasswordHidden) {
  verify_result result;
  ov52_header_initialize(&result.header);
  memcpy(result.header.target_name, "58213", 5);
  memcpy(result.header.pass, "secret", 6);
  result.header.security_select = 1;
  // The image's failure is there before the fields are checked, so the order expected below shows
  // that field failures are put in front of it and not appended.
  result.failures.push_back({"image", "1 bytes", "2 bytes", 1, 2});
  result.failures.back().shown_as = verify_failure::kind::image;
  // Starts as a copy, so that only the fields changed below differ.
  ov52_header expected = result.header;
  memcpy(expected.target_name, "58214", 5);
  memcpy(expected.pass, "other!", 6);
  expected.verify_select = 1;
  // Differs as well, but its flag is not passed to check_given_fields, so it must not be reported.
  expected.buzzer_select = 1;
  check_given_fields(GIVEN_TARGET_NAME | GIVEN_VERIFY | GIVEN_PASSWORD, expected, &result);
  std::vector<std::string> fields;
  for (const verify_failure& failure : result.failures)
    fields.push_back(failure.field);
  EXPECT_EQ((std::vector<std::string>{"target_name", "verify_select", "pass", "image"}), fields);
  EXPECT_EQ("\"58213\"", result.failures[0].stored);
  EXPECT_EQ("\"58214\"", result.failures[0].expected);
  EXPECT_EQ(verify_failure::kind::secret, result.failures[2].shown_as);
  // The joined text is empty only if both parts are, so neither the stored nor the expected
  // password gets into the result.
  EXPECT_EQ("", result.failures[2].stored + result.failures[2].expected);
}

}  // namespace
