#include "cli/options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/quoting.h"
#include "cli/image_options.h"
#include "cli/option_text.h"
#include "cli/option_values.h"

namespace ovpack {

namespace {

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

void set_strict(run_settings* settings, const char*) {
  settings->strict = true;
}

void set_json(run_settings* settings, const char*) {
  settings->json = true;
}

// "--chec" is already the dump and "--checksum" is the dump too, not the
// checksum report; "--veri" is too short to mean "--verify". "--strict" is
// matched whole: a prefix rule would let "--stricter" pass for it.
const long_option kLongOptions[] = {
    {"check", 4, MODE_CHECK, nullptr},   {"version", 7, MODE_VERSION, nullptr},
    {"usage", 5, MODE_USAGE, nullptr},   {"help", 4, MODE_HELP, nullptr},
    {"verify", 6, MODE_VERIFY, nullptr}, {"strict", 0, MODE_KEEP, set_strict},
    {"json", 0, MODE_KEEP, set_json},
};

// --output takes its file name after "=" and matches by its whole name, so
// "--outputs=x" is unknown rather than something close.
run_mode parse_output_option(const char* word, run_settings* settings) {
  const char output[] = "output";
  if (strncmp(word, output, sizeof output - 1) != 0 ||
      (word[sizeof output - 1] != '\0' && word[sizeof output - 1] != '='))
    return MODE_NONE;
  const char* value = word + sizeof output - 1;
  if (*value == '\0' || value[1] == '\0') {
    settings->usage_error = "option '--output' needs a file name in the same argument: --output=FILE";
    return MODE_BAD_OPTION;
  }
  settings->output = value + 1;
  return MODE_KEEP;
}

run_mode parse_long_option(run_settings* settings, const char* word) {
  for (const long_option& option : kLongOptions) {
    bool match =
        option.length == 0 ? strcmp(word, option.name) == 0 : strncmp(word, option.name, option.length) == 0;
    if (!match)
      continue;
    if (option.apply)
      option.apply(settings, word + option.length);
    return option.mode;
  }
  return MODE_BAD_OPTION;
}

std::string hex32(uint32_t value) {
  char text[16];
  snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

const char kNumberForms[] = "write the number in decimal, in hexadecimal after 0x or in octal after 0";

// A non-empty number value that does not say what it stores.
void check_number(diagnostics* warnings, const char* argument, const char* value, const number_reading& n) {
  if (value[0] == '\0')
    return;
  std::string shown = quoted_excerpt(argument);
  if (!n.digits)
    warnings->add(shown + " has no digits and stores " + hex32(n.value) + "; " + kNumberForms);
  else if (n.overflow)
    warnings->add(shown + " is beyond 32 bits and stores 0xffffffff; the largest value is 0xffffffff");
  else if (*n.rest != '\0')
    warnings->add(shown + " stores " + hex32(n.value) + ": " + quoted_excerpt(n.rest) +
                  " after the digits is ignored; " + kNumberForms);
}

// A select: a small number that means something only as one of its values.
uint8_t select_value(diagnostics* warnings, const char* argument, uint8_t highest) {
  const char* value = argument + 2;
  number_reading n = read_small_number(value);
  if (value[0] == '\0')
    return static_cast<uint8_t>(n.value);
  std::string shown = quoted_excerpt(argument);
  std::string takes = std::string("-") + argument[1] + (highest == 1 ? " takes 0 or 1" : " takes 0, 1 or 2");
  std::string stored = std::to_string(n.value);
  if (!n.digits)
    warnings->add(shown + " has no digits and stores 0; " + takes);
  else if (n.overflow)
    warnings->add(shown + " is outside 0 to 255 and stores its low 8 bits, " + stored + "; " + takes);
  else if (*n.rest != '\0')
    warnings->add(shown + " stores " + stored + ": " + quoted_excerpt(n.rest) +
                  " after the digits is ignored; " + takes);
  else if (n.value > highest)
    warnings->add(shown + " stores " + stored + ", which -" + argument[1] + " does not define; " + takes);
  return static_cast<uint8_t>(n.value);
}

// A text cut to its field. The password is never shown: a warning goes to
// build logs.
void copy_checked_text(diagnostics* warnings, void* field, size_t width, const char* argument,
                       const char* value, const char* what) {
  copy_text(field, width, value);
  size_t length = strlen(value);
  if (length <= width)
    return;
  std::string sizes =
      " is " + std::to_string(length) + " characters, longer than its field of " + std::to_string(width);
  if (argument[1] == 'p')
    warnings->add(std::string("the ") + what + " given with -p" + sizes + "; only its first " +
                  std::to_string(width) + " are stored");
  else
    warnings->add(std::string("the ") + what + " in " + quoted_excerpt(argument) + sizes + "; " +
                  quoted_excerpt(std::string(value, width).c_str()) + " is stored");
}

}  // namespace

std::span<const long_option> long_options() {
  return kLongOptions;
}

run_mode parse_option(ov52_header* header, run_settings* settings, const char* argument) {
  char letter = argument[0] == '-' ? argument[1] : '\0';
  const char* value = letter != '\0' ? argument + 2 : "";
  diagnostics* warnings = &settings->warnings;
  switch (letter) {
    case 'v':
      header->verify_select = select_value(warnings, argument, 1);
      return MODE_KEEP;
    case 'd':
      header->tvsrc_select = select_value(warnings, argument, 2);
      return MODE_KEEP;
    case 'b':
      header->buzzer_select = select_value(warnings, argument, 1);
      return MODE_KEEP;
    case 't':
      copy_checked_text(warnings, header->target_name, sizeof header->target_name, argument, value,
                        "target name");
      return MODE_KEEP;
    case 'a': {
      number_reading n = read_number(value);
      check_number(warnings, argument, value, n);
      header->program_address.set(n.value);
      settings->address_given = true;
      return MODE_KEEP;
    }
    case 'i':
      header->id_select = 1;
      if (value[0] == '@') {
        copy_checked_text(warnings, header->id, sizeof header->id, argument, value + 1, "serial number text");
      } else {
        number_reading n = read_number(value);
        check_number(warnings, argument, value, n);
        le32 serial;
        serial.set(n.value);
        memcpy(header->id, serial.bytes, sizeof serial.bytes);
      }
      return MODE_KEEP;
    case 's': {
      header->id_select = 1;
      number_reading n = read_number(value);
      check_number(warnings, argument, value, n);
      header->id_address.set(n.value);
      return MODE_KEEP;
    }
    case 'p':
      header->security_select = 1;
      copy_checked_text(warnings, header->pass, sizeof header->pass, argument, value, "password");
      return MODE_KEEP;
    case 'c':
      return MODE_CHECKSUM;
    case 'h':
      return MODE_HELP;
    case 'o':
      if (value[0] == '\0') {
        settings->usage_error = "option -o needs its file name in the same argument: -oFILE";
        return MODE_BAD_OPTION;
      }
      settings->output = value;
      return MODE_KEEP;
    case 'q':
      settings->quiet = true;
      return MODE_KEEP;
    case 'f':
      // Option files are read by the driver before this pass.
      return MODE_KEEP;
    case '-': {
      // MODE_BAD_OPTION from here comes with settings->usage_error, which
      // the driver reports instead of "unknown option".
      run_mode mode = parse_output_option(value, settings);
      if (mode != MODE_NONE)
        return mode;
      option_match image = parse_image_option(value, &settings->image, &settings->usage_error);
      if (image != option_match::none)
        return image == option_match::applied ? MODE_KEEP : MODE_BAD_OPTION;
      mode = parse_long_option(settings, value);
      if (mode != MODE_BAD_OPTION)
        return mode;
      break;
    }
    default:
      break;
  }
  printf("unknown option: \n%s\n", argument);
  return MODE_BAD_OPTION;
}

run_mode read_option_file(ov52_header* header, run_settings* settings, run_mode mode, const char* path,
                          std::string* err) {
  FILE* file = open_input("option file", path, input_buffering::library, err);
  if (!file)
    return MODE_NONE;
  option_text text(file);
  if (text.encoding() == text_encoding::unmarked_utf16) {
    fclose(file);
    *err = "option file " + quoted_name(path) +
           " is UTF-16 without a byte-order mark; save it as UTF-8, or as UTF-16 with its mark";
    return MODE_NONE;
  }
  diagnostics* warnings = &settings->warnings;
  std::string file_place = "option file " + quoted_name(path) + " line ";
  run_mode file_mode = mode == MODE_NONE ? MODE_CREATE : mode;
  int accepted = 0;
  char line[1024];
  for (int number = 1; read_line(&text, line, sizeof line); ++number) {
    char* option = line + strspn(line, " \t");
    if (*option != '-')
      continue;  // blank lines and comments
    size_t length = strcspn(option, " \t\r\n");
    const char* rest = option + length + strspn(option + length, " \t\r\n");
    option[length] = '\0';
    warnings->where = file_place + std::to_string(number);
    // An empty value with more words after it is a value typed after a
    // space, which ends the option.
    if (length == 2 && takes_value(option[1]) && *rest != '\0') {
      if (option[1] == 'p') {
        warnings->add(
            "'-p' has an empty value and the rest of the line is ignored; write the password right "
            "after the letter, with no space");
      } else {
        std::string word(rest, strcspn(rest, " \t\r\n"));
        warnings->add(quoted_excerpt(option) +
                      " has an empty value and the rest of the line is ignored; write "
                      "the value right after the letter, as in " +
                      quoted_excerpt((option + word).c_str()));
      }
    }
    run_mode answer = parse_option(header, settings, option);
    if (answer == MODE_BAD_OPTION)
      warnings->add("unknown option " + quoted_excerpt(option) + " is skipped");
    warnings->where.clear();
    if (answer == MODE_BAD_OPTION)
      continue;
    ++accepted;
    if (answer != MODE_KEEP)
      file_mode = answer;
  }
  int error = errno;
  bool failed = ferror(file) != 0;
  fclose(file);
  if (failed) {
    *err = read_error("option file", path, error);
    return MODE_NONE;
  }
  if (text.too_large()) {
    *err = "option file " + quoted_name(path) + " is larger than 1 MiB";
    return MODE_NONE;
  }
  return accepted > 0 ? file_mode : mode;
}

run_mode read_option_args(ov52_header* header, run_settings* settings, run_mode mode, int argc, char** argv) {
  run_mode pass_mode = mode == MODE_NONE ? MODE_CREATE : mode;
  for (int i = 1; i < argc; ++i) {
    if (is_file_argument(argv[i]))
      continue;
    settings->warnings.where = "argument " + std::to_string(i);
    run_mode answer = parse_option(header, settings, argv[i]);
    settings->warnings.where.clear();
    if (answer != MODE_KEEP)
      pass_mode = answer;
    if (answer == MODE_BAD_OPTION)
      break;
  }
  return pass_mode;
}

bool takes_value(char letter) {
  return letter != '\0' && strchr("vdbtaisp", letter) != nullptr;
}

bool is_file_argument(const char* argument) {
  return argument[0] != '-' || argument[1] == '\0';
}

bool is_strict_option(const char* argument) {
  return strcmp(argument, "--strict") == 0;
}

}  // namespace ovpack
