#include "cli/option_file_names.h"

#include <cstdio>
#include <cstring>

#include "base/quoting.h"
#include "cli/diagnostics.h"

namespace ovpack {

namespace {

const char kBlanks[] = " \t\r\n";
const char kCommentMarks[] = "'#', ';' or '//'";

bool is_comment(const char* text) {
  return *text == '#' || *text == ';' || strncmp(text, "//", 2) == 0;
}

// The option as the user names it: "--output" or "-o".
std::string option_name(const char* option, const char* value) {
  return std::string(option, value[-1] == '=' ? value - 1 : value);
}

// The quotes that word processors, web pages and input methods put in
// place of '"' and '\'' (with autocorrect on, Word turns "x" into “x”):
// the code point of one in UTF-8 at text, and its length in *length; 0 for
// none.
char32_t typographic_quote(const char* text, size_t* length) {
  static const char32_t kQuotes[] = {0x00AB, 0x00BB, 0x2018, 0x2019, 0x201A, 0x201B, 0x201C, 0x201D,
                                     0x201E, 0x201F, 0x2032, 0x2033, 0x2039, 0x203A, 0x300C, 0x300D,
                                     0x300E, 0x300F, 0x301D, 0x301E, 0x301F, 0xFF02, 0xFF07};
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
  char32_t c = 0;
  // The bytes after a lead byte are read only while they continue it, so
  // the text's final NUL is never passed.
  if ((t[0] & 0xE0) == 0xC0 && (t[1] & 0xC0) == 0x80) {
    c = char32_t{t[0] & 0x1Fu} << 6 | (t[1] & 0x3Fu);
    *length = 2;
  } else if ((t[0] & 0xF0) == 0xE0 && (t[1] & 0xC0) == 0x80 && (t[2] & 0xC0) == 0x80) {
    c = char32_t{t[0] & 0x0Fu} << 12 | char32_t{t[1] & 0x3Fu} << 6 | (t[2] & 0x3Fu);
    *length = 3;
  }
  for (char32_t quote : kQuotes) {
    if (c == quote)
      return c;
  }
  return 0;
}

// The text from the name to the end of its line, short of a comment after
// a blank and of the blanks at the end: the name as it was meant.
std::string meant_name(const char* value) {
  size_t end = 0;
  for (size_t i = 0; value[i] != '\0';) {
    size_t blanks = strspn(value + i, kBlanks);
    if (blanks == 0) {
      end = ++i;
      continue;
    }
    if (value[i + blanks] == '\0' || is_comment(value + i + blanks))
      break;
    i += blanks;
  }
  return std::string(value, end);
}

// The line as it should have been written: the option, its name in
// straight quotes and what continues it (an --add address).
std::string written_form(const char* option, const char* value, const std::string& name,
                         const std::string& tail) {
  return escaped_name((std::string(option, value) + quoted_file_name(name) + tail).c_str());
}

std::string typographic_error(const char* option, const char* value, char32_t quote, size_t length) {
  std::string meant = meant_name(value + length);
  // The closing quote is the last one; what follows it up to a blank
  // continues the value.
  size_t close = std::string::npos;
  size_t close_length = 0;
  for (size_t i = 0; i < meant.size(); ++i) {
    size_t n = 0;
    if (typographic_quote(meant.c_str() + i, &n)) {
      close = i;
      close_length = n;
    }
  }
  std::string name = meant.substr(0, close);
  std::string tail = close == std::string::npos ? "" : meant.substr(close + close_length);
  tail = tail.substr(0, strcspn(tail.c_str(), kBlanks));
  char code[16];
  snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(quote));
  return "the file name of '" + option_name(option, value) + "' starts with the typographic quote " +
         quoted_name(std::string(value, length).c_str()) + " (" + code +
         "), which would be part of the name; quote it with straight quotes: " +
         written_form(option, value, name, tail);
}

// A quoted name up to its closing quote, appended to *word; null for a
// quote that is not closed on its line.
const char* cut_quoted(const char* value, std::string* word) {
  const char* p = value + 1;
  for (; *p != '"'; ++p) {
    if (*p == '\0' || *p == '\r' || *p == '\n')
      return nullptr;
    if (*p == '\\' && (p[1] == '"' || p[1] == '\\'))
      ++p;
    *word += *p;
  }
  return p + 1;
}

}  // namespace

const option_row* file_name_option(const char* option, const char** value) {
  if (option[0] != '-')
    return nullptr;
  const option_row* row = nullptr;
  size_t word = strcspn(option, kBlanks);
  if (option[1] == '-') {
    const char* equals = static_cast<const char*>(memchr(option, '=', word));
    if (!equals)
      return nullptr;
    row = long_option_named(std::string(option + 2, equals));
    *value = equals + 1;
  } else if (option[1] != '\0') {
    row = letter_option(option[1]);
    *value = option + 2;
  }
  return row && row->value == option_value::file_name && !row->command_line_only ? row : nullptr;
}

bool cut_file_name(const char* option, const char* value, line_option* out, std::string* error) {
  out->word.assign(option, value);
  size_t quote_length = 0;
  char32_t quote = typographic_quote(value, &quote_length);
  if (quote) {
    *error = typographic_error(option, value, quote, quote_length);
    return false;
  }
  bool quoted = *value == '"';
  const char* after = value;
  if (quoted) {
    after = cut_quoted(value, &out->word);
    if (!after) {
      *error = "the quote that starts the value of '" + option_name(option, value) +
               "' is not closed on its line; end the name with '\"' (write \\\" for a quote in it)";
      return false;
    }
  }
  // Text right after the closing quote continues the value, as in a shell.
  size_t length = strcspn(after, kBlanks);
  out->word.append(after, length);
  after += length;
  out->rest = after + strspn(after, kBlanks);
  // An empty name keeps the errors of a value typed after a space.
  if (*out->rest == '\0' || is_comment(out->rest) || after == value)
    return true;
  if (quoted) {
    *error = "the quoted file name of '" + option_name(option, value) + "' is followed by " +
             quoted_excerpt(meant_name(out->rest).c_str()) +
             " on its line; end the line after the name, or start a comment there with " + kCommentMarks;
    return false;
  }
  std::string meant = meant_name(value);
  // The form to copy comes last, where nothing can be taken for part of it.
  *error = "the file name of '" + option_name(option, value) + "' ends at the first blank, which would cut " +
           quoted_excerpt(meant.c_str()) + " to " + quoted_excerpt(std::string(value, after).c_str()) +
           ", and words after a name are a comment only after " + kCommentMarks +
           "; quote it: " + written_form(option, value, meant, "");
  return false;
}

std::string quoted_file_name(const std::string& name) {
  std::string text = "\"";
  for (size_t i = 0; i < name.size(); ++i) {
    char next = i + 1 < name.size() ? name[i + 1] : '"';
    // A backslash stands for itself unless a quote or a backslash follows;
    // the closing quote follows the last character.
    if (name[i] == '"' || (name[i] == '\\' && (next == '"' || next == '\\')))
      text += '\\';
    text += name[i];
  }
  text += '"';
  return text;
}

}  // namespace ovpack
