// Options written as Windows switches ("/v1"), and the words that read as
// options after a forgotten or mistyped '-'.
#include <gtest/gtest.h>

#include <string>

#include "cli/argument_checks.h"
#include "cli/option_words.h"
#include "cli/options.h"

using namespace ovpack;

namespace {

TEST(SlashSwitchOption, LettersWithTheirValuesAndLongNames) {
  const struct {
    const char* argument;
    const char* option;  // empty: not a switch
  } cases[] = {
      {"/v1", "-v1"},
      {"/d2", "-d2"},
      {"/b0", "-b0"},
      {"/t58213", "-t58213"},
      {"/tMY BOARD", "-tMY BOARD"},
      {"/a0x8000", "-a0x8000"},
      {"/a-1", ""},
      {"/s0100000", "-s0100000"},
      {"/i12", "-i12"},
      {"/i@LINE3", "-i@LINE3"},
      {"/pqrs864207", "-pqrs864207"},
      {"/c", "-c"},
      {"/q", "-q"},
      {"/h", "-h"},
      {"/fline3.txt", "-fline3.txt"},
      {"/oout.ovp", "-oout.ovp"},
      {"/help", "--help"},
      {"/verify", "--verify"},
      {"/strict", "--strict"},
      {"/output=x.ovp", "--output=x.ovp"},
      {"/format=elf", "--format=elf"},
      // A path that happens to start like a text option: its second '/'
      // makes it one, while "/tmp" alone is told from a switch only by
      // whether it is there.
      {"/tmp/app.bin", ""},
      {"/tmp", "-tmp"},
      {"/fC:\\line3\\settings.txt", "-fC:\\line3\\settings.txt"},
      {"/output=fw/x.ovp", ""},
      // Letters without the value their option takes, values their letter
      // does not take, and what no option starts with.
      {"/v", ""},
      {"/vyes", ""},
      {"/a", ""},
      {"/t", ""},
      {"/f", ""},
      {"/o", ""},
      {"/cline3.ovp", ""},
      {"/qq", ""},
      {"/helpme", ""},
      {"/checksum", ""},
      // Switches are written in any case; the value keeps its own.
      {"/V1", "-v1"},
      {"/TMyBoard", "-tMyBoard"},
      {"/HELP", "--help"},
      {"/Output=X.ovp", "--output=X.ovp"},
      {"/X1", ""},
      {"/x1", ""},
      {"/?", ""},
      {"/", ""},
      {"//server/share/app.bin", ""},
      {"/-v1", ""},
      {"/usr/lib/app.bin", ""},
      {"v1", ""},
      {"-v1", ""},
      {"app.bin", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(c.option, slash_switch_option(c.argument));
  }
}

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
