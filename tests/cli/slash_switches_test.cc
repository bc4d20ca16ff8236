// Options written as Windows switches ("/v1"), and the words that read as
// options after a forgotten or mistyped '-'.
#include <gtest/gtest.h>

#include <string>

#include "cli/options.h"

using namespace ovpack;

namespace {

// What each lead lets count: a letter with its value always, the letters
// that take no value and long names only after a lead, a second '-' only
// after a Unicode dash, and a text only when the word stands alone.
TEST(ReadsAsOption, ByWhatStandsInFront) {
  const struct {
    const char* word;
    bool alone;
    bool none, dash, slash;
  } cases[] = {
      {"v1", true, true, true, true},
      {"a0x8000", false, true, true, true},
      {"t58213", true, true, true, true},
      {"t58213", false, false, false, false},
      {"c", true, false, true, true},
      {"fline3.txt", true, false, true, true},
      {"help", true, false, true, true},
      {"output=x.ovp", true, false, true, true},
      {"-output=x.ovp", true, false, true, false},
      {"see", false, false, false, false},
      {"", true, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.word) + (c.alone ? " alone" : " with words after it"));
    EXPECT_EQ(c.none, reads_as_option(c.word, c.alone, option_lead::none));
    EXPECT_EQ(c.dash, reads_as_option(c.word, c.alone, option_lead::dash));
    EXPECT_EQ(c.slash, reads_as_option(c.word, c.alone, option_lead::slash));
  }
}

TEST(OptionMeant, LongNamesGetTwoDashes) {
  EXPECT_EQ("-v1", option_meant("v1"));
  EXPECT_EQ("-t58213", option_meant("t58213"));
  EXPECT_EQ("--help", option_meant("help"));
  EXPECT_EQ("--output=x.ovp", option_meant("output=x.ovp"));
  EXPECT_EQ("--output=x.ovp", option_meant("-output=x.ovp"));
}

}  // namespace
