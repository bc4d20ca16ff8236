/*
 * Judges whether a word from a comment line was meant as an option, and spells out that option for
 * the warning. The lead decides how much evidence is needed: without one, long names and letters
 * that take no value do not count.
 */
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
  // Requiring a digit first rules out the blanks and signs read_number accepts. "b2" passes,
  // "data" does not.
  bool number = *value >= '0' && *value <= '9' && n.digits && *n.rest == '\0';
  switch (word[0]) {
    case 'v':
    case 'd':
    case 'b':
    case 'a':
    case 's':
      return number;
    case 'i':
      return number || *value == '@';
    case 't':
    case 'p':
      return *value != '\0' && alone;
    case 'c':
    case 'h':
    case 'q':
      return any_option && *value == '\0' && alone;
    case 'f':
    case 'o':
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
