#include "cli/argument_checks.h"

#include <cstring>
#include <string>

#include "base/quoting.h"
#include "base/wording.h"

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

}  // namespace

void check_arguments(diagnostics* warnings, run_mode mode, int argc, char** argv) {
  if (mode != MODE_CREATE && mode != MODE_CHECK && mode != MODE_CHECKSUM && mode != MODE_VERIFY &&
      mode != MODE_EXTRACT)
    return;
  int last = 0;
  for (int i = 1; i < argc; ++i) {
    if (is_name(argv[i]))
      last = i;
  }
  auto follows = [argv](int i) { return i > 1 ? empty_value_letter(argv[i - 1]) : '\0'; };
  auto shown = [&](int i) {
    return follows(i) == 'p' ? "argument " + std::to_string(i) : quoted_name(argv[i]);
  };
  const char* used_as = mode == MODE_CREATE ? "the image" : "the data file read";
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
    if (letter == 'p') {
      warnings->add(
          "this argument is not the value of '-p' before it: '-p' has an empty value; write the password in "
          "the same argument, right after -p");
    } else if (letter != '\0') {
      std::string option = std::string("-") + letter;
      warnings->add(quoted_name(argv[i]) + " is not the value of '" + option + "' before it: '" + option +
                    "' has an empty value; write the value in the same argument, as in " +
                    quoted_name((option + argv[i]).c_str()));
    } else if (i != last && mode != MODE_VERIFY && strcmp(argv[i], argv[last]) != 0) {
      warnings->add(quoted_name(argv[i]) + either(" is", " would") + " not " + either("used", "be used") +
                    ": the last name, " + shown(last) + ", is " + used_as + "; give one name");
    }
  }
  warnings->where.clear();
}

}  // namespace ovpack
