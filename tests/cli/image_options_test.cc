/*
 * Checks how the options that shape an image are parsed: the values they store in run_options and
 * the exact error lines they give for values they refuse. The tests go through image_option, which
 * puts "--" before a word, hands it to parse_option and returns the answer together with the error
 * text. Accepted words must answer kKeep and are then checked field by field in image.choices and
 * image.max_fill; refused ones must answer kBadOption. Repeated options add up in the run_options
 * they are given, so tests that look at one word at a time start each round with a new one.
 */
#include "cli/image_options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli/options.h"
#include "test_util.h"

using namespace ovpack;

namespace {

// Applies "--" and word as the command line would: *err is the usage error,
// or the unknown-option line.
option_answer image_option(const char* word, run_options* o, std::string* err) {
  // Header and findings are new for each call, so an error from one word cannot show up in the
  // next. The run_options belong to the caller and carry over from call to call.
  ov52_header header;
  ov52_header_initialize(&header);
  option_findings found;
  option_answer answer = parse_option(&header, o, &found, (std::string("--") + word).c_str());
  *err = found.usage_error.empty() ? found.unknown_options : found.usage_error;
  return answer;
}

// What each accepted value stores.
TEST(ImageOptions, ValuesStoreWhatTheySay) {
  // One object takes all the words, so the two crops and four adds below also show that repeated
  // options are appended in the order given.
  run_options options;
  image_options& o = options.image;
  std::string err;
  for (const char* word : {"add=boot.hex", "add=app.bin@0x8000", "add=me@work.bin", "add=x@1@2",
                           "crop=0,0x100", "crop=010,16", "exclude=0x300000,0x30000e", "only-section=.text*",
                           "remove-section=.eeprom", "pad-to=65536", "max-fill=17M"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(kKeep, image_option(word, &options, &err)) << err;
  }
  const image_choices& c = o.choices;
  // An ASSERT, because the lines below index the vector: a wrong count has to end the test before
  // an element past the end is read.
  ASSERT_EQ(4u, c.added.size());
  EXPECT_EQ("boot.hex", c.added[0].name);
  EXPECT_FALSE(c.added[0].address_given);
  EXPECT_EQ("app.bin", c.added[1].name);
  EXPECT_TRUE(c.added[1].address_given);
  EXPECT_EQ(0x8000u, c.added[1].address);
  // An '@' without a number after it belongs to the name.
  EXPECT_EQ("me@work.bin", c.added[2].name);
  EXPECT_FALSE(c.added[2].address_given);
  // Only the last '@' can start an address: "x@1@2" is the file "x@1" at address 2.
  EXPECT_EQ("x@1", c.added[3].name);
  EXPECT_EQ(2u, c.added[3].address);
  ASSERT_EQ(2u, c.crops.size());
  EXPECT_EQ(0u, c.crops[0].start);
  EXPECT_EQ(0x100u, c.crops[0].end);
  EXPECT_EQ(8u, c.crops[1].start);  // octal, as for -a
  EXPECT_EQ(16u, c.crops[1].end);
  ASSERT_EQ(1u, c.excludes.size());
  EXPECT_EQ(0x30000Eu, c.excludes[0].end);
  EXPECT_EQ(std::vector<std::string>{".text*"}, c.sections.only);
  EXPECT_EQ(std::vector<std::string>{".eeprom"}, c.sections.remove);
  EXPECT_TRUE(c.pad_to_given);
  EXPECT_EQ(65536u, c.pad_to);
  // The fill limit is held beside the choices, not in them. 17M is 17 * 1048576 bytes.
  EXPECT_EQ(17u << 20, o.max_fill);
}

TEST(ImageOptions, FillLimitSuffixes) {
  // The number before the suffix may be hexadecimal: 0x10K is 16 * 1024. Small k and g count as K
  // and G do, and without a suffix the number is in bytes. 4G is 2^32, one more than 32 bits can
  // hold, so the limit is compared as a 64-bit value and the large rows are shifted as unsigned
  // long long.
  struct {
    const char* word;
    uint64_t bytes;
  } rows[] = {
      {"max-fill=0", 0},           {"max-fill=1k", 1024},       {"max-fill=0x10K", 16 << 10},
      {"max-fill=64M", 64 << 20},  {"max-fill=4G", 1ull << 32}, {"max-fill=4294967295", 0xFFFFFFFF},
      {"max-fill=3g", 3ull << 30},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.word);
    run_options o;
    std::string err;
    ASSERT_EQ(kKeep, image_option(r.word, &o, &err)) << err;
    EXPECT_EQ(r.bytes, o.image.max_fill);
  }
}

// The top of the address space ends a range and is an address for
// --pad-to, in every form -a takes; starts stay 32-bit.
TEST(ImageOptions, RangesEndAtTheTopOfTheAddressSpace) {
  // An end is exclusive, so a range that takes in the last byte at 0xffffffff has to end at 2^32.
  // The same end is written in hexadecimal, decimal and octal: 040000000000 is 4 * 8^10 = 2^32.
  struct {
    const char* word;
    uint64_t start;
    uint64_t end;
  } rows[] = {
      {"crop=0xfffffff0,0x100000000", 0xfffffff0, uint64_t{1} << 32},
      {"exclude=0,4294967296", 0, uint64_t{1} << 32},
      {"crop=0xffffffff,040000000000", 0xffffffff, uint64_t{1} << 32},
      {"exclude=1,0xffffffff", 1, 0xffffffff},
      {"crop=0,-1", 0, 0xffffffff},  // a minus sign wraps at 32 bits, as for -a
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.word);
    run_options o;
    std::string err;
    ASSERT_EQ(kKeep, image_option(r.word, &o, &err)) << err;
    // A row is either a crop or an exclude, and its options are new, so the list that is not empty
    // is the one the row filled.
    const std::vector<address_range>& ranges =
        o.image.choices.crops.empty() ? o.image.choices.excludes : o.image.choices.crops;
    ASSERT_EQ(1u, ranges.size());
    EXPECT_EQ(r.start, ranges[0].start);
    EXPECT_EQ(r.end, ranges[0].end);
  }
  // A leading plus sign is accepted and changes nothing.
  for (const char* word : {"pad-to=0x100000000", "pad-to=4294967296", "pad-to=+0x100000000"}) {
    SCOPED_TRACE(word);
    run_options o;
    std::string err;
    ASSERT_EQ(kKeep, image_option(word, &o, &err)) << err;
    EXPECT_EQ(uint64_t{1} << 32, o.image.choices.pad_to);
  }
}

// A value that was meant as something else gets a line with the form that
// works, written from the value given.
TEST(ImageOptions, SlipsNameTheFormThatWorks) {
  scratch_directory dir;
  std::filesystem::create_directory("lib@2");
  write_file("lib@2/app.hex", "x");
  write_file("fw@3k.bin", "x");
  // The suggestion keeps what can be used of the value: 8000h becomes 0x8000, and kiB becomes K
  // with its 0x10 kept. Where no number can be made out, as in 0x12g, the line falls back on the
  // example address 0x8000. T is not a unit, and MB alone has no number before it, so both get the
  // general line with its example of 0x4000000.
  struct {
    const char* word;
    const char* error;
  } rows[] = {
      {"add=x@8000h",
       "option '--add=x@8000h': the address '8000h' after '@' is not a number (decimal, hexadecimal after 0x "
       "or "
       "octal after 0): --add=x@0x8000"},
      {"add=app.bin@0800H",
       "option '--add=app.bin@0800H': the address '0800H' after '@' is not a number (decimal, hexadecimal "
       "after "
       "0x or octal after 0): --add=app.bin@0x0800"},
      {"add=a@b@0x12g",
       "option '--add=a@b@0x12g': the address '0x12g' after '@' is not a number (decimal, hexadecimal after "
       "0x "
       "or octal after 0): --add=a@b@0x8000"},
      {"add=lib@3/app.hex",
       "option '--add=lib@3/app.hex': the address '3/app.hex' after '@' is not a number (decimal, "
       "hexadecimal "
       "after 0x or octal after 0): --add=lib@0x8000"},
      {"max-fill=3MB",
       "option '--max-fill=3MB': the units are K, M and G, one letter after the number, not "
       "'MB': --max-fill=3M"},
      {"max-fill=0x10kiB",
       "option '--max-fill=0x10kiB': the units are K, M and G, one letter after the number, "
       "not 'kiB': --max-fill=0x10K"},
      {"max-fill=2gb",
       "option '--max-fill=2gb': the units are K, M and G, one letter after the number, not "
       "'gb': --max-fill=2G"},
      // Not a unit slip: the row's own line.
      {"max-fill=16TB", "option '--max-fill=16TB' needs a number of bytes, as for -a: --max-fill=0x4000000"},
      {"max-fill=MB", "option '--max-fill=MB' needs a number of bytes, as for -a: --max-fill=0x4000000"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.word);
    run_options o;
    std::string err;
    EXPECT_EQ(kBadOption, image_option(r.word, &o, &err));
    EXPECT_EQ(r.error, err);
  }
  // A name whose part after the last '@' is no number-like text, or a file
  // by the whole name, is a name.
  for (const char* word : {"add=me@work.bin", "add=fw@3k.bin", "add=v@.2", "add=lib@2/app.hex"}) {
    SCOPED_TRACE(word);
    run_options o;
    std::string err;
    ASSERT_EQ(kKeep, image_option(word, &o, &err)) << err;
    ASSERT_EQ(1u, o.image.choices.added.size());
    // substr(4) drops "add=", so the whole rest of the word must be the name, '@' included.
    EXPECT_EQ(std::string(word).substr(4), o.image.choices.added[0].name);
    EXPECT_FALSE(o.image.choices.added[0].address_given);
  }
}

// A range must hold at least one byte, so 1,1 is refused as 2,1 is. A start has to fit in 32 bits
// and an end may be at most 2^32, so 0x100000000 is refused as a start and 0x100000001 as an end.
// A minus sign does not bring a number that is too large back into range.
TEST(ImageOptions, MalformedValuesAreUsageErrors) {
  for (const char* word : {"add=",
                           "crop=",
                           "crop=1",
                           "crop=2,1",
                           "crop=1,1",
                           "crop=1,",
                           "crop=,2",
                           "crop= 1,2",
                           "crop=1,2x",
                           "exclude=0x,1",
                           "pad-to=",
                           "pad-to=1h",
                           "pad-to=0x100000001",
                           "pad-to=4294967297",
                           "crop=0x100000000,0x100000001",
                           "exclude=0,0x100000001",
                           "crop=0,-0x100000000",
                           "max-fill=",
                           "max-fill=M",
                           "max-fill=16T",
                           "max-fill=1 M",
                           "max-fill=16MB",
                           "only-section=",
                           "remove-section=",
                           "format=bin"}) {
    SCOPED_TRACE(word);
    run_options o;
    std::string err;
    EXPECT_EQ(kBadOption, image_option(word, &o, &err));
    // The word in quotes shows that the option itself was recognized and its value refused: the
    // unknown-option text lists words without quotes.
    EXPECT_NE(std::string::npos, err.find(std::string("'--") + word + "'")) << err;
  }
  // Not these options at all: whole names only.
  for (const char* word : {"adds=x", "crops=1,2", "padto=1", "only-sections=.text"}) {
    run_options o;
    std::string err;
    EXPECT_EQ(kBadOption, image_option(word, &o, &err)) << word;
    EXPECT_EQ(std::string("unknown option: \n--") + word + "\n", err);
  }
  // The name alone wants its value after '='.
  for (const char* word : {"pad-to", "crop"}) {
    run_options o;
    std::string err;
    EXPECT_EQ(kBadOption, image_option(word, &o, &err)) << word;
    // The error ends in an example value, which this check leaves open by comparing only up to the
    // last '='. If the text held no '=', rfind would give npos, npos + 1 would wrap to 0, and the
    // comparison with an empty string would fail.
    EXPECT_EQ(std::string("option '--") + word + "' needs its value after '=': --" + word + "=",
              err.substr(0, err.rfind('=') + 1));
  }
}

}  // namespace
