#include "base/wildcard.h"

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <string>

using namespace ovpack;

namespace {

struct match_case {
  const char* pattern;
  const char* name;
  bool matches;
};

// Without '[' and '\\' the two wildcards mean what they mean to fnmatch(3),
// which objcopy matches section names with: each row is also put to it.
const match_case kCases[] = {
    {".text", ".text", true},
    {".text", ".text.startup", false},  // the whole name, not a prefix
    {".text", "x.text", false},
    {".text", ".tex", false},
    {".text*", ".text", true},  // '*' may stand for nothing
    {".text*", ".text.startup", true},
    {".text*", ".tex", false},
    {"*", "", true},
    {"*", ".eeprom", true},
    {"", "", true},
    {"", ".text", false},
    {"?", "", false},
    {"?", "a", true},
    {"?", "ab", false},
    {".d?ta", ".data", true},
    {".d?ta", ".dta", false},
    {"*.init", ".text.init", true},
    {"*.init", ".text.init.x", false},
    {"*.*", ".text", true},
    {"*.*", "text", false},
    {".*e*p*", ".eeprom", true},
    {"*a*b*c", "abcabc", true},
    {"*a*b*c", "abcab", false},
    {"a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    {"**.data", ".data", true},
    {"*?", "", false},
    {"*?", "x", true},
    {".TEXT", ".text", false},  // cases differ
};

TEST(Wildcard, MatchesTheWholeNameAsFnmatchDoes) {
  for (const match_case& c : kCases) {
    SCOPED_TRACE(std::string("pattern '") + c.pattern + "', name '" + c.name + "'");
    EXPECT_EQ(c.matches, wildcard_match(c.pattern, c.name));
    EXPECT_EQ(c.matches, fnmatch(c.pattern, c.name, 0) == 0);
  }
}

}  // namespace
