/*
 * Builds pieces of message text. A phrase from either carries both wordings between control bytes,
 * inside a longer line if need be, until in_tense keeps one and drops the marks.
 */
#include "base/wording.h"

#include <cinttypes>
#include <cstdio>

namespace ovpack {

namespace {

constexpr char kStart = '\x01';
constexpr char kOr = '\x02';
constexpr char kEnd = '\x03';

}  // namespace

std::string hex_number(uint64_t value, int digits) {
  // digits is a minimum: 0x1F with 4 gives 0x001f, and a longer value keeps all its digits.
  char text[24];
  snprintf(text, sizeof text, "0x%0*" PRIx64, digits, value);
  return text;
}

std::string either(const std::string& done, const std::string& would) {
  std::string phrase(1, kStart);
  phrase += done;
  phrase += kOr;
  phrase += would;
  phrase += kEnd;
  return phrase;
}

std::string in_tense(const std::string& line, bool would) {
  std::string text;
  text.reserve(line.size());
  // Outside a phrase everything is copied; inside, only the form that would selects.
  enum { outside, done_form, would_form } at = outside;
  for (char c : line) {
    if (c == kStart)
      at = done_form;
    else if (c == kOr && at == done_form)
      at = would_form;
    else if (c == kEnd && at != outside)
      at = outside;
    else if (at == outside || (at == done_form) != would)
      text += c;
  }
  return text;
}

std::string listed(const std::vector<std::string>& words, const char* last) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    // last must bring its own spaces: " or " gives "a, b or c".
    if (i > 0)
      text += i + 1 == words.size() ? last : ", ";
    text += words[i];
  }
  return text;
}

}  // namespace ovpack
