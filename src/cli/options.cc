#include "cli/options.h"

#include <cstring>

namespace ovpack {

namespace {

// The row a word is an option of, with its value; null for none.
const option_row* row_of(const char* argument, const char** value) {
  if (argument[0] != '-')
    return nullptr;
  if (argument[1] == '-')
    return long_option(argument + 2, value);
  *value = argument[1] != '\0' ? argument + 2 : "";
  return letter_option(argument[1]);
}

// "option '--crop=5,1' needs two addresses, ...": a value the option
// cannot use, named with the whole word.
std::string needs(const char* argument, const char* what) {
  std::string text = "option '";
  text += argument;
  text += "' ";
  text += what;
  return text;
}

}  // namespace

option_answer parse_option(ov52_header* header, run_options* options, option_findings* found,
                           const char* argument) {
  const char* value = nullptr;
  const option_row* row = row_of(argument, &value);
  if (row && !value) {
    // A long option that takes a value, given bare: the hint, or its own
    // error.
    found->usage_error =
        row->empty_value_error ? row->empty_value_error : spaced_value_error(argument, nullptr);
    return kBadOption;
  }
  if (row) {
    option_answer answer = row->apply({*row, header, options, found}, argument, value);
    if (answer != kBadOption) {
      found->given.push_back({row, argument, found->warnings.where, found->source});
      return answer;
    }
    // A value the option cannot use is a usage error, which the run
    // reports instead of "unknown option"; an option's own line, which
    // names the way out for this value, goes before the row's.
    if (row->needs && found->usage_error.empty())
      found->usage_error = needs(argument, row->needs);
    if (!found->usage_error.empty())
      return kBadOption;
  }
  found->unknown_options += "unknown option: \n";
  found->unknown_options += argument;
  found->unknown_options += '\n';
  return kBadOption;
}

run_mode read_option_args(ov52_header* header, run_options* options, option_findings* found, run_mode mode,
                          int argc, char** argv) {
  run_mode pass_mode = mode == run_mode::none ? run_mode::create : mode;
  for (int i = 1; i < argc; ++i) {
    if (is_file_argument(argv[i]))
      continue;
    std::string spaced = spaced_value_error(argv[i], name_after(i, argc, argv));
    if (!spaced.empty()) {
      found->usage_error = spaced;
      return run_mode::none;
    }
    found->warnings.where = "argument " + std::to_string(i);
    option_answer answer = parse_option(header, options, found, argv[i]);
    found->warnings.where.clear();
    if (answer == kBadOption)
      return run_mode::none;
    if (answer.what == option_answer::kind::choose)
      pass_mode = answer.mode;
  }
  return pass_mode;
}

std::string spaced_value_error(const char* argument, const char* next) {
  if (argument[0] != '-')
    return "";
  if (argument[1] != '-') {
    const option_row* row = letter_option(argument[1]);
    if (!row || row->value != option_value::file_name || argument[2] != '\0')
      return "";
    std::string text = "option ";
    text += argument;
    text += " needs its file name in the same argument: ";
    text += argument;
    text += next ? next : "FILE";
    return text;
  }
  const option_row* row = long_option_named(argument + 2);
  // A row with an error of its own for an empty value keeps it.
  if (!row || row->value == option_value::none || row->empty_value_error)
    return "";
  std::string text = "option '";
  text += argument;
  text += "' needs its value after '=': ";
  text += argument;
  text += '=';
  text += next ? next : row->metavar;
  return text;
}

bool is_long_option_name(const std::string& word) {
  return long_option_named(word) != nullptr;
}

bool takes_value(char letter) {
  const option_row* row = letter_option(letter);
  if (!row)
    return false;
  switch (row->value) {
    case option_value::select:
    case option_value::number:
    case option_value::text:
    case option_value::serial:
      return true;
    default:
      return false;
  }
}

const char* name_after(int i, int argc, char** argv) {
  return i + 1 < argc && argv[i + 1][0] != '\0' && is_file_argument(argv[i + 1]) ? argv[i + 1] : nullptr;
}

bool is_file_argument(const char* argument) {
  return argument[0] != '-' || argument[1] == '\0';
}

bool is_strict_option(const char* argument) {
  return strcmp(argument, "--strict") == 0;
}

}  // namespace ovpack
