#include "cli/option_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/quoting.h"
#include "base/wording.h"
#include "cli/option_text.h"
#include "cli/option_values.h"
#include "cli/option_words.h"
#include "platform/input_file.h"

namespace ovpack {

namespace {

const char kBlanks[] = " \t\r\n";

// Reads a line of any length; keeps at most size - 1 of its bytes in line
// and drops the rest, so an over-long line never turns into a second line.
// False at the end of the text.
bool read_line(option_text* text, char* line, size_t size) {
  size_t length = 0;
  int c;
  while ((c = text->get()) != EOF) {
    if (length + 1 < size)
      line[length++] = static_cast<char>(c);
    if (c == '\n')
      break;
  }
  line[length] = '\0';
  return c != EOF || length > 0;
}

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

// The option that starts a line, as parse_option gets it, and the words
// after it.
struct line_option {
  std::string word;
  const char* rest = "";
};

// A long option that takes a file name, with its value quoted: the name
// may then hold blanks. Text right after the closing quote continues the
// value, as in a shell, so --add="my dir/app.bin"@0x8000 keeps its address.
bool cut_quoted(const char* option, line_option* out, std::string* error) {
  const char* equals = strchr(option, '=');
  if (strncmp(option, "--", 2) != 0 || !equals || equals[1] != '"' ||
      !takes_file_name(std::string(option + 2, equals)))
    return false;
  out->word.assign(option, equals + 1);
  const char* p = equals + 2;
  for (; *p != '"'; ++p) {
    if (*p == '\0' || *p == '\r' || *p == '\n') {
      *error = "the quote that starts the value of '" + std::string(option, equals) +
               "' is not closed on its line; end the name with '\"' (write \\\" for a quote in it)";
      return true;
    }
    if (*p == '\\' && (p[1] == '"' || p[1] == '\\'))
      ++p;
    out->word += *p;
  }
  size_t tail = strcspn(p + 1, kBlanks);
  out->word.append(p + 1, tail);
  out->rest = p + 1 + tail + strspn(p + 1 + tail, kBlanks);
  return true;
}

// False with *error for a quote that is not closed.
bool cut_option(const char* option, line_option* out, std::string* error) {
  if (cut_quoted(option, out, error))
    return error->empty();
  size_t length = strcspn(option, kBlanks);
  out->word.assign(option, length);
  out->rest = option + length + strspn(option + length, kBlanks);
  return true;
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
  char line[1024];
  for (int number = 1; read_line(&text, line, sizeof line); ++number) {
    warnings->where = file_place + std::to_string(number);
    bool marked = false;
    const char* start = line_start(line, &marked);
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
