#include "cli/option_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/quoting.h"
#include "base/wording.h"
#include "cli/option_file_names.h"
#include "cli/option_text.h"
#include "cli/option_values.h"
#include "cli/option_words.h"
#include "platform/input_file.h"

namespace ovpack {

namespace {

const char kBlanks[] = " \t\r\n";

// The longest line an option is read from, without its line end: a longer
// one is cut there, as it always has been, unless its option takes a file
// name, which is read whole.
constexpr size_t kLineLimit = 1023;

std::string first_word(const char* text) {
  return std::string(text, strcspn(text, kBlanks));
}

// The words of a line after its option, without the line end.
std::string trailing_words(const char* rest) {
  size_t length = strlen(rest);
  while (length > 0 && strchr(kBlanks, rest[length - 1]))
    --length;
  return std::string(rest, length);
}

// False with *error for a file name that would not be read as it was
// meant (see cut_file_name).
bool cut_option(const char* option, line_option* out, std::string* error) {
  const char* value = nullptr;
  if (file_name_option(option, &value))
    return cut_file_name(option, value, out, error);
  size_t length = strcspn(option, kBlanks);
  out->word.assign(option, length);
  out->rest = option + length + strspn(option + length, kBlanks);
  return true;
}

// The part of a line that is read: the whole of it when its option takes a
// file name, else its first kLineLimit bytes, with a warning when an
// option loses the rest (a comment line loses nothing).
const char* read_part(std::string* line, diagnostics* warnings) {
  bool marked = false;
  const char* start = line_start(line->c_str(), &marked);
  const char* value = nullptr;
  if (line->size() <= kLineLimit || file_name_option(start, &value))
    return line->c_str();
  size_t length = line->size();
  line->resize(kLineLimit);
  start = line_start(line->c_str(), &marked);
  const option_row* row = *start == '-' ? letter_option(start[1]) : nullptr;
  if (*start == '-' && !(row && row->command_line_only))
    warnings->add("the line is " + std::to_string(length) + " bytes long: only its first " +
                  std::to_string(kLineLimit) + " " + either("are", "would be") + " read and the other " +
                  std::to_string(length - kLineLimit) + " " + either("are", "would be") +
                  " dropped; shorten the line, or put its comment on a line of its own");
  return line->c_str();
}

// An empty value with more words after it is a value typed after a space,
// which ends the option.
void check_empty_value(const std::string& option, const char* rest, diagnostics* warnings) {
  if (option.size() != 2 || !takes_value(option[1]) || *rest == '\0')
    return;
  if (is_secret_letter(option[1])) {
    warnings->add(std::string("'-p' has an empty value and the rest of the line ") +
                  either("is", "would be") +
                  " ignored; write the password right after the letter, with no space");
    return;
  }
  warnings->add(quoted_excerpt(option.c_str()) + " has an empty value and the rest of the line " +
                either("is", "would be") + " ignored; write the value right after the letter, as in " +
                quoted_excerpt((option + first_word(rest)).c_str()));
}

// A text value ends at the first blank, so "-tMY BOARD" stores "MY". Words
// after it are a comment only when they say so.
void check_cut_text(const std::string& option, const char* rest, diagnostics* warnings) {
  const option_row* row = option[0] == '-' ? letter_option(option[1]) : nullptr;
  bool serial = row && row->value == option_value::serial;
  bool text = row && (row->value == option_value::text || (serial && option[2] == '@'));
  if (!text || option.size() == 2 || *rest == '\0' || *rest == '#' || strncmp(rest, "//", 2) == 0)
    return;
  const char* then = "; a value cannot hold spaces or tabs (words after '#' are a comment)";
  if (row->secret) {
    warnings->add(std::string("the password given with -p ends at the first blank: the words after it ") +
                  either("are", "would be") + " dropped; a password cannot hold spaces or tabs");
    return;
  }
  std::string value = option.substr(serial ? 3 : 2);
  warnings->add(std::string("the ") + row->text_name + " in " + quoted_excerpt(option.c_str()) +
                " ends at the first blank: " + quoted_excerpt(value.c_str()) + " " +
                either("is", "would be") + " stored and " + quoted_excerpt(trailing_words(rest).c_str()) +
                " " + either("is", "would be") + " dropped" + then);
}

// A Unicode dash (U+2010 to U+2015, U+2212) in UTF-8 at text: its code
// point, and its length in *length; 0 for none.
char32_t unicode_dash(const char* text, size_t* length) {
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
  *length = 3;
  if (t[0] == 0xE2 && t[1] == 0x80 && t[2] >= 0x90 && t[2] <= 0x95)
    return 0x2010 + (t[2] - 0x90);
  if (t[0] == 0xE2 && t[1] == 0x88 && t[2] == 0x92)
    return 0x2212;
  return 0;
}

// A comment line, by the rule that only a '-' starts an option, that was
// most likely meant as a setting: the dash was forgotten ("t58213"), a
// word processor made it a Unicode dash ("–t58213"), or it was written
// as a Windows switch ("/t58213").
void check_comment_line(const char* line, diagnostics* warnings) {
  size_t dash_length = 0;
  char32_t dash = unicode_dash(line, &dash_length);
  option_lead lead = dash ? option_lead::dash : *line == '/' ? option_lead::slash : option_lead::none;
  const char* start = dash ? line + dash_length : lead == option_lead::slash ? line + 1 : line;
  std::string word = first_word(start);
  bool alone = start[word.size() + strspn(start + word.size(), kBlanks)] == '\0';
  if (!reads_as_option(word, alone, lead))
    return;
  std::string meant = option_meant(word);
  std::string why = " looks like an option without its '-'";
  if (dash) {
    char code[16];
    snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(dash));
    why += ": it starts with the dash ";
    why += code;
    why += ", not '-', so";
  } else if (lead == option_lead::slash) {
    why += ": it starts with '/', not '-', so";
  } else {
    why += ":";
  }
  why += std::string(" the line is a comment and ") + either("sets", "would set") + " nothing";
  // A password is never shown.
  if (is_secret_letter(meant[1]))
    warnings->add("the line" + why + " (its value is not shown); write -p and the password");
  else
    warnings->add(quoted_excerpt(std::string(line, start + word.size()).c_str()) + why + "; write " +
                  quoted_excerpt(meant.c_str()));
}

// An option read before the others from the command line alone (-f): in
// an option file it is taken and reads nothing, which a file meant to pull
// in another would never show.
void check_nested_file(const std::string& option, diagnostics* warnings) {
  const option_row* row = option.size() >= 2 && option[1] != '-' ? letter_option(option[1]) : nullptr;
  if (row && row->command_line_only)
    warnings->add(quoted_excerpt(option.c_str()) + " " + either("is", "would be") +
                  " ignored: option files do not nest; give the file with an -" + row->letter +
                  " of its own on the command line");
}

}  // namespace

run_mode read_option_file(ov52_header* header, run_options* options, option_findings* found, run_mode mode,
                          const char* path, std::string* err) {
  FILE* file = open_input("option file", path, input_buffering::library, err);
  if (!file)
    return run_mode::none;
  option_text text(file);
  if (text.encoding() == text_encoding::unmarked_utf16) {
    fclose(file);
    *err = "option file " + quoted_name(path) +
           " is UTF-16 without a byte-order mark; save it as UTF-8, or as UTF-16 with its mark";
    return run_mode::none;
  }
  diagnostics* warnings = &found->warnings;
  std::string file_place = "option file " + quoted_name(path) + " line ";
  run_mode file_mode = mode == run_mode::none ? run_mode::create : mode;
  int accepted = 0;
  std::string line;
  for (int number = 1; text.read_line(&line); ++number) {
    warnings->where = file_place + std::to_string(number);
    bool marked = false;
    const char* start = line_start(read_part(&line, warnings), &marked);
    // The first line's mark is the file's own, taken with its encoding.
    if (marked && number > 1)
      warnings->add(
          std::string("the line starts with a byte-order mark, U+FEFF (two files joined by copy /b?); "
                      "the line ") +
          either("is", "would be") + " read without the mark");
    if (*start != '-') {
      check_comment_line(start, warnings);  // blank lines and comments
      continue;
    }
    line_option option;
    std::string error;
    if (cut_option(start, &option, &error) && option.word != "-f") {
      std::string next = *option.rest != '#' ? first_word(option.rest) : "";
      error = spaced_value_error(option.word.c_str(), next.empty() ? nullptr : next.c_str());
    }
    if (!error.empty()) {
      found->usage_error = warnings->where + ": " + error;
      break;
    }
    check_empty_value(option.word, option.rest, warnings);
    check_cut_text(option.word, option.rest, warnings);
    check_nested_file(option.word, warnings);
    bool had_usage_error = !found->usage_error.empty();
    option_answer answer = parse_option(header, options, found, option.word.c_str());
    if (answer == kBadOption && !had_usage_error && !found->usage_error.empty()) {
      found->usage_error = warnings->where + ": " + found->usage_error;
      break;
    }
    if (answer == kBadOption) {
      warnings->add("unknown option " + quoted_excerpt(option.word.c_str()) + " " + either("is", "would be") +
                    " skipped");
      continue;
    }
    ++accepted;
    if (answer.what == option_answer::kind::choose)
      file_mode = answer.mode;
  }
  warnings->where.clear();
  int error = errno;
  bool failed = ferror(file) != 0;
  fclose(file);
  if (failed) {
    *err = read_error("option file", path, error);
    return run_mode::none;
  }
  if (text.too_large()) {
    *err = "option file " + quoted_name(path) + " is larger than 1 MiB";
    return run_mode::none;
  }
  return accepted > 0 ? file_mode : mode;
}

}  // namespace ovpack
