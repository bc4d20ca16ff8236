/*
 * Checks how a stored image and chosen header fields are compared with expected ones. The
 * comparison is started, given the stored image block by block and finished, while it draws the
 * expected bytes from its own source; the outcome is at most one image failure, with a count and a
 * first address kept beside it. The field check works on the same result and puts its failures
 * before those already there.
 */
#include "data_file/expectations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace ovpack;

namespace {

// An expected image that hands its bytes out in pieces of the given sizes,
// in turn: the comparison must line them up with the stored blocks however
// the two are cut.
class piece_source : public image_source {
 public:
  piece_source(std::string bytes, std::vector<size_t> pieces) : bytes_(std::move(bytes)), pieces_(pieces) {}
  bool read(unsigned char* data, size_t size, size_t* count, std::string*) override {
    // The list of sizes must not be empty, since its length is the divisor; it starts over when
    // used up.
    size_t piece = pieces_[next_++ % pieces_.size()];
    *count = std::min({size, piece, bytes_.size() - done_});
    memcpy(data, bytes_.data() + done_, *count);
    done_ += *count;
    // The end of the image is a successful read of zero bytes, not an error.
    return true;
  }
  bool finish(std::string*) override { return true; }

 private:
  std::string bytes_;
  std::vector<size_t> pieces_;
  size_t next_ = 0;
  size_t done_ = 0;
};

// Feeds the stored image in blocks of block bytes.
verify_result compare(const std::string& stored, const std::string& expected, size_t block,
                      std::vector<size_t> pieces) {
  piece_source source(expected, pieces);
  // 0x8000 is the address of the first image byte, so a difference at offset 300 is reported at
  // 0x8000 + 300.
  image_comparison comparison(&source, "app.hex", 0x8000);
  verify_result result;
  std::string err;
  EXPECT_TRUE(comparison.start(result.header, &err));
  // The last block may be short: 1000 bytes in blocks of 7 leave 6 for the end.
  for (size_t at = 0; at < stored.size(); at += block) {
    std::string part = stored.substr(at, block);
    EXPECT_TRUE(comparison.take(reinterpret_cast<const unsigned char*>(part.data()), part.size(), &err));
  }
  EXPECT_TRUE(comparison.finish(&result, &err)) << err;
  return result;
}

// A byte present on one side only counts as a difference: 990 expected against 1000 stored gives
// 10, the first at offset 990. An expected image that is longer can be recognized only in finish,
// once the stored blocks have ended.
TEST(ImageComparison, CountsDifferencesWhateverThePieces) {
  std::string image(1000, '\0');
  for (size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<char>(i * 7);
  std::string changed = image;
  // One byte inside a block, one at the end of a 256-byte block (511) and the very last of the
  // image.
  changed[300] ^= 1;
  changed[511] ^= 1;
  changed[999] ^= 1;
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
    // Blocks of 7 and 256 run out of step with pieces of 1, 3 and 250, so leftovers have to be
    // carried over on either side.
    for (size_t block : {size_t{1000}, size_t{7}, size_t{256}}) {
      for (const std::vector<size_t>& pieces :
           {std::vector<size_t>{4096}, std::vector<size_t>{1, 3, 250}, std::vector<size_t>{7}}) {
        SCOPED_TRACE(std::string(c.what) + ", blocks of " + std::to_string(block) + ", pieces from " +
                     std::to_string(pieces[0]));
        verify_result result = compare(image, c.expected, block, pieces);
        if (c.count == 0) {
          EXPECT_TRUE(result.failures.empty());
          continue;
        }
        ASSERT_EQ(1u, result.failures.size());
        EXPECT_STREQ("image", result.failures[0].field);
        // The failure's values are the two image sizes, equal when only contents differ; the
        // number of differing bytes is in image_diff.
        EXPECT_EQ(1000u, result.failures[0].stored_value);
        EXPECT_EQ(c.expected.size(), result.failures[0].expected_value);
        EXPECT_EQ(c.count, result.image_diff.count);
        EXPECT_EQ(c.first, result.image_diff.first_address);
      }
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
  // Already present before the call, to show that field failures are inserted ahead of it and not
  // appended.
  result.failures.push_back({"image", "1 bytes", "2 bytes", 1, 2});
  result.failures.back().shown_as = verify_failure::kind::image;
  // Copied after security_select was set, so that field agrees. The buzzer differs below but is
  // not among the given flags and must stay unreported.
  ov52_header expected = result.header;
  memcpy(expected.target_name, "58214", 5);
  memcpy(expected.pass, "other!", 6);
  expected.verify_select = 1;
  expected.buzzer_select = 1;
  check_given_fields(GIVEN_TARGET_NAME | GIVEN_VERIFY | GIVEN_PASSWORD, expected, &result);
  std::vector<std::string> fields;
  for (const verify_failure& failure : result.failures)
    fields.push_back(failure.field);
  EXPECT_EQ((std::vector<std::string>{"target_name", "verify_select", "pass", "image"}), fields);
  EXPECT_EQ("\"58213\"", result.failures[0].stored);
  EXPECT_EQ("\"58214\"", result.failures[0].expected);
  EXPECT_EQ(verify_failure::kind::secret, result.failures[2].shown_as);
  // The joined text is empty only if both are, so neither password can reach a report through
  // them.
  EXPECT_EQ("", result.failures[2].stored + result.failures[2].expected);
}

}  // namespace
