// Words that were most likely meant as options: a setting whose '-' was
// forgotten, turned into a Unicode dash by a word processor, or written as
// a Windows switch with '/'. The warnings about them name the option.
#ifndef OVPACK_CLI_OPTION_WORDS_H_
#define OVPACK_CLI_OPTION_WORDS_H_

#include <string>

namespace ovpack {

// What stands in front of a word that may have been meant as an option.
enum class option_lead {
  none,   // nothing: the '-' was forgotten ("t58213")
  dash,   // a Unicode dash that a word processor made of the '-'
  slash,  // '/', as the switches of the programs of Windows are written
};

// Whether a word would be an option with a '-' in front of it: a letter
// and a value of the kind the letter takes, the letter alone for the
// options that take none, or a long option's name. Without a lead only a
// letter with its value counts, since the words of ordinary comments start
// with letters too; after a Unicode dash a second '-' counts as well. A
// text or a file name counts only when nothing follows the word on its
// line (alone): words after it make it a sentence. After '/' a word that
// holds another '/' is a path.
bool reads_as_option(const std::string& word, bool alone, option_lead lead);

// The option meant by a word that reads_as_option takes: the word with
// "-" in front, or "--" for a long option's name.
std::string option_meant(const std::string& word);

}  // namespace ovpack

#endif  // OVPACK_CLI_OPTION_WORDS_H_
