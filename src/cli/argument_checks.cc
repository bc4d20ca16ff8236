#include "cli/argument_checks.h"

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/quoting.h"
#include "base/wording.h"
#include "cli/modes.h"
#include "cli/option_words.h"
#include "platform/command_line.h"
#include "platform/file_identity.h"
#include "platform/input_file.h"

namespace ovpack {

namespace {

// The option letter of an argument that is an option with an empty value
// ("-a"), or '\0'.
char empty_value_letter(const char* argument) {
  if (argument[0] == '-' && takes_value(argument[1]) && argument[2] == '\0')
    return argument[1];
  return '\0';
}

bool is_name(const char* argument) {
  return argument[0] != '\0' && is_file_argument(argument);
}

// The option a name written as a Windows switch stands for ("-v1" for
// "/v1"), where the system's programs take such switches; empty for any
// other name. '/' also starts a path there, and a name that is there is
// one.
std::string switch_meant(const char* name) {
  if (!system_uses_slash_switches())
    return "";
  std::string option = slash_switch_option(name);
  return option.empty() || path_exists(name) ? "" : option;
}

// Switches are written in any case there ("/V1", "/HELP"): the option's
// letter or long name in lower case, its value as written.
std::string lowered_switch(const char* word) {
  std::string lowered = word;
  size_t name_end = lowered.find('=');
  std::string name = lowered.substr(0, name_end);
  for (char& c : name)
    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (is_long_option_name(name))
    return lowered.replace(0, name.size(), name);
  if (!lowered.empty())
    lowered[0] = name[0];
  return lowered;
}

}  // namespace

std::string slash_switch_option(const char* argument) {
  if (argument[0] != '/')
    return "";
  std::string word = lowered_switch(argument + 1);
  if (!reads_as_option(word, true, option_lead::slash))
    return "";
  return option_meant(word);
}

std::string check_arguments(diagnostics* warnings, run_mode mode, int argc, char** argv) {
  if (!mode_uses_files(mode))
    return "";
  int last = 0;
  std::vector<std::string> meant(argc);
  for (int i = 1; i < argc; ++i) {
    if (is_name(argv[i])) {
      last = i;
      meant[i] = switch_meant(argv[i]);
    }
  }
  auto follows = [argv](int i) { return i > 1 ? empty_value_letter(argv[i - 1]) : '\0'; };
  // "/pSECRET" is a password as surely as the name after "-p".
  auto password = [&](int i) {
    return is_secret_letter(follows(i)) || (meant[i].size() > 1 && is_secret_letter(meant[i][1]));
  };
  auto shown = [&](int i) { return password(i) ? "argument " + std::to_string(i) : quoted_name(argv[i]); };
  const char* used_as = mode == run_mode::create ? "the image" : "the data file read";
  for (int i = 1; i < argc; ++i) {
    warnings->where = "argument " + std::to_string(i);
    char letter = follows(i);
    if (argv[i][0] == '\0') {
      warnings->add(std::string("an empty argument ") + either("is", "would be") +
                    " skipped; an unset variable in a script gives one");
      continue;
    }
    if (!is_name(argv[i]))
      continue;
    if (is_secret_letter(letter)) {
      warnings->add(
          "this argument is not the value of '-p' before it: '-p' has an empty value; write the password in "
          "the same argument, right after -p");
    } else if (letter != '\0') {
      std::string option = std::string("-") + letter;
      warnings->add(quoted_name(argv[i]) + " is not the value of '" + option + "' before it: '" + option +
                    "' has an empty value; write the value in the same argument, as in " +
                    quoted_name((option + argv[i]).c_str()));
    } else if (!meant[i].empty()) {
      // Read as a name, the option would be dropped: the run would go on
      // without the setting the user typed.
      std::string place = "argument " + std::to_string(i);
      if (password(i))
        return place +
               " is an option written as a Windows switch (its value is not shown); write options "
               "with '-': -p and the password";
      return place + ": " + quoted_name(argv[i]) +
             " is an option written as a Windows switch; write options " + "with '-': " + meant[i];
    } else if (i != last && mode != run_mode::verify && strcmp(argv[i], argv[last]) != 0) {
      warnings->add(quoted_name(argv[i]) + either(" is", " would") + " not " + either("used", "be used") +
                    ": the last name, " + shown(last) + ", is " + used_as + "; give one name");
    }
  }
  warnings->where.clear();
  return "";
}

namespace {

// What a read-once input stands for. Standard input as "-" is what its
// descriptor holds when that is a pipe or a device, so that /dev/stdin
// meets it; as a redirected file it is still read once through "-".
struct once_key {
  bool standard_input = false;  // "-" of a standard input that is a file
  read_once_input input;
  auto operator<=>(const once_key& other) const {
    return std::tie(standard_input, input.device, input.number) <=>
           std::tie(other.standard_input, other.input.device, other.input.number);
  }
  bool operator==(const once_key&) const = default;
};

bool is_dash(const run_input& input) {
  return input.dash_reads_standard_input && strcmp(input.name, "-") == 0;
}

std::optional<once_key> once_key_of(const run_input& input) {
  once_key key;
  if (is_dash(input)) {
    key.standard_input = !read_once_standard_input(&key.input);
    return key;
  }
  if (read_once_name(input.name, &key.input))
    return key;
  return std::nullopt;
}

// "standard input ('-') is named as an image more than once", "'feed' and
// './feed' stand for one pipe, FIFO or device, named as an image and as an
// option file".
std::string twice_subject(const run_input& first, const run_input& second, const once_key& key) {
  read_once_input standard;
  bool standard_input = key.standard_input || (read_once_standard_input(&standard) && standard == key.input);
  bool same_name = strcmp(first.name, second.name) == 0;
  std::string names =
      same_name ? quoted_name(first.name) : quoted_name(first.name) + " and " + quoted_name(second.name);
  std::string subject = standard_input ? "standard input (" + names + ") is named"
                        : same_name    ? names + " (a pipe, FIFO or device) is named"
                                       : names + " stand for one pipe, FIFO or device, named";
  bool same_use = strcmp(first.read_as, second.read_as) == 0;
  return subject + " as " + first.read_as +
         (same_use ? std::string(" more than once") : std::string(" and as ") + second.read_as);
}

}  // namespace

bool reads_once(const run_input& input) {
  return once_key_of(input).has_value();
}

std::string read_twice_error(const std::vector<run_input>& inputs) {
  std::map<once_key, size_t> seen;
  for (size_t i = 0; i < inputs.size(); ++i) {
    std::optional<once_key> key = once_key_of(inputs[i]);
    if (!key)
      continue;
    auto [at, first] = seen.emplace(*key, i);
    if (!first)
      return twice_subject(inputs[at->second], inputs[i], *key) + "; it can be read once";
  }
  return "";
}

}  // namespace ovpack
