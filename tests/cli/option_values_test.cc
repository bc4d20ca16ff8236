/*
 * Pins the conversions behind option values: text to an 8-bit or 32-bit number, text to a number
 * with a limit set by the caller, and text to a fixed-size field. Each test walks a table of
 * inputs through one function, and SCOPED_TRACE names the input when a check fails. Rows share no
 * state, so they can be reordered or extended.
 */
#include "cli/option_values.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace ovpack;

namespace {

// The value wraps instead of sticking at a maximum: 99999999999 is 0x174876E7FF, whose low byte is
// 0xff, and 256 leaves 0. Prefixes mean nothing here, so 0x10 stops at the x and gives 0.
TEST(SmallNumber, DecimalKeepingTheLow8Bits) {
  struct {
    const char* text;
    uint8_t expected;
  } cases[] = {
      {"", 0},
      {"1", 1},
      {" \t\n\v\f\r7", 7},
      {"+5", 5},
      {"-1", 255},
      {"256", 0},
      {"257", 1},
      {"0x10", 0},
      {"010", 10},
      {"12abc", 12},
      {"abc", 0},
      {"- 1", 0},
      {"+-1", 0},
      {"1 2", 1},
      {"99999999999", 0xff},
      {"18446744073709551617", 1},  // 2^64 + 1: the low bits of the whole value
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.expected, small_number(c.text));
  }
}

// Unlike small_number(), a value too large sticks at 0xffffffff, and a minus sign does not undo
// that: -4294967296 gives 0xffffffff, where wrapping would give 0. An 8 ends an octal number, so
// 08 gives 0.
TEST(Number, BaseFollowsPrefix) {
  struct {
    const char* text;
    uint32_t expected;
  } cases[] = {
      {"", 0},
      {"32768", 32768},
      {"0x8000", 0x8000},
      {"0X09af", 0x9af},
      {"010", 8},
      {"08", 0},
      {"0", 0},
      {"0x", 0},
      {"0xg", 0},
      {"  \t+0x10", 16},
      {"-1", 0xffffffff},
      {"-0x10", 0xfffffff0},
      {"4294967295", 0xffffffff},
      {"4294967296", 0xffffffff},
      {"0x123456789", 0xffffffff},
      {"-4294967296", 0xffffffff},
      {"0000000000000000000000000000012", 10},
      {"0x1fz", 0x1f},
      {"12 34", 12},
      {"x12", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.expected, number(c.text));
  }
}

// Up to 2^32, one past the largest 32-bit value, as range ends are read;
// a minus sign wraps at 32 bits as it does for number().
TEST(Number, UpToTheTopOfTheAddressSpace) {
  const uint64_t top = uint64_t{1} << 32;
  struct {
    const char* text;
    uint64_t value;
    bool overflow;
    const char* rest;
  } cases[] = {
      {"0x100000000", top, false, ""},
      {"4294967296", top, false, ""},
      {"040000000000", top, false, ""},
      {"0xffffffff", 0xffffffff, false, ""},
      {"0x100000001", top, true, ""},
      {"4294967297", top, true, ""},
      {"0x1000000000000000000", top, true, ""},
      {"-1", 0xffffffff, false, ""},
      {"-0", 0, false, ""},
      {"-0x100000000", top, true, ""},
      {"0x100000000h", top, false, "h"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    wide_number_reading n = read_number_up_to(c.text, top);
    EXPECT_EQ(c.value, n.value);
    EXPECT_EQ(c.overflow, n.overflow);
    EXPECT_TRUE(n.digits);
    EXPECT_STREQ(c.rest, n.rest);
  }
}

TEST(CopyText, ZeroFillsOrTruncatesWithoutTerminator) {
  struct {
    const char* text;
    std::string expected;
  } cases[] = {
      {"", std::string(4, '\0')},
      {"ab", std::string("ab\0\0", 4)},
      {"abcd", "abcd"},
      {"abcdef", "abcd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The fifth byte is a guard: copy_text() is told of 4 bytes, so the '!' must survive even for
    // abcdef. The x bytes prove that short text is zero-filled.
    char field[5] = {'x', 'x', 'x', 'x', '!'};
    copy_text(field, 4, c.text);
    EXPECT_EQ(c.expected, std::string(field, 4));
    EXPECT_EQ('!', field[4]);
  }
}

}  // namespace
