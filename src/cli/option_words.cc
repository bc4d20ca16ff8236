#include "cli/option_words.h"

#include "cli/option_values.h"
#include "cli/options.h"

namespace ovpack {

bool reads_as_option(const std::string& word, bool alone, option_lead lead) {
  // After '/', a second '/' makes a path ("/tmp/app.bin"): the switches of
  // Windows users name their files with backslashes.
  if (word.empty() || (lead == option_lead::slash && word.find('/') != std::string::npos))
    return false;
  bool any_option = lead != option_lead::none;
  if ((lead == option_lead::dash && word[0] == '-') ||
      (any_option && is_long_option_name(word.substr(0, word.find('=')))))
    return true;
  const char* value = word.c_str() + 1;
  number_reading n = read_number(value);
  bool number = *value >= '0' && *value <= '9' && n.digits && *n.rest == '\0';
  const option_row* row = letter_option(word[0]);
  if (!row)
    return false;
  switch (row->value) {
    case option_value::select:
    case option_value::number:
      return number;
    case option_value::serial:
      return number || *value == '@';
    case option_value::text:
      return *value != '\0' && alone;
    case option_value::none:
      return any_option && *value == '\0' && alone;
    case option_value::file_name:
      return any_option && *value != '\0' && alone;
    default:
      return false;
  }
}

std::string option_meant(const std::string& word) {
  // "crop=1,2" becomes "--crop=1,2", while "-strict", left after a Unicode dash, needs just one
  // more '-'.
  bool long_name = word[0] != '-' && is_long_option_name(word.substr(0, word.find('=')));
  return (long_name ? "--" : "-") + word;
}

}  // namespace ovpack
