#include "cli/options.h"

#include <cstdio>
#include <cstring>

#include "base/quoting.h"
#include "base/unicode_text.h"
#include "base/wording.h"
#include "cli/image_options.h"
#include "cli/option_values.h"

namespace ovpack {

namespace {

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
    {"json", 0, MODE_KEEP, set_json},    {"extract", 0, MODE_EXTRACT, nullptr},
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

// "-c" and the modes that read data files take their file as an argument
// of its own; a value glued to them reads like a file name but is dropped.
void warn_of_ignored_value(diagnostics* warnings, const std::string& option, const char* value,
                           bool names_data_file = true) {
  if (*value == '\0')
    return;
  std::string line =
      option + " takes no value, " + quoted_name(value) + " " + either("is", "would be") + " ignored";
  if (names_data_file)
    line += "; give the data file as its own argument: " + option + " " + value;
  warnings->add(line);
}

run_mode parse_long_option(run_settings* settings, const char* word) {
  for (const long_option& option : kLongOptions) {
    bool match =
        option.length == 0 ? strcmp(word, option.name) == 0 : strncmp(word, option.name, option.length) == 0;
    if (!match)
      continue;
    if (option.apply)
      option.apply(settings, word + option.length);
    const char* equals = strchr(word, '=');
    if (equals && (option.mode == MODE_CHECK || option.mode == MODE_VERIFY))
      warn_of_ignored_value(&settings->warnings, "--" + std::string(word, equals), equals + 1);
    return option.mode;
  }
  return MODE_BAD_OPTION;
}

// The options whose value follows an '=', with what the value is, for
// the hint when it was given after a space instead.
struct valued_option {
  const char* name;
  const char* value;
  bool file_name;  // option files let the value be quoted, to hold blanks
};
const valued_option kValuedOptions[] = {
    {"output", "FILE", true},        {"format", "FORMAT", false},       {"max-fill", "N", false},
    {"add", "FILE", true},           {"crop", "START,END", false},      {"exclude", "START,END", false},
    {"only-section", "NAME", false}, {"remove-section", "NAME", false}, {"pad-to", "ADDRESS", false},
    {"expect", "IMAGE", true},       {"record-size", "N", false},
};

std::string hex32(uint32_t value) {
  char text[16];
  snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

// "stores 0x1f40", or under --strict "would be stored as 0x1f40".
std::string stored_as(const std::string& value) {
  return either("stores ", "would be stored as ") + value;
}

const char kNumberForms[] = "write the number in decimal, in hexadecimal after 0x or in octal after 0";

// A non-empty number value that does not say what it stores.
void check_number(diagnostics* warnings, const char* argument, const char* value, const number_reading& n) {
  if (value[0] == '\0')
    return;
  std::string shown = quoted_excerpt(argument);
  if (!n.digits)
    warnings->add(shown + " has no digits and " + stored_as(hex32(n.value)) + "; " + kNumberForms);
  else if (n.overflow)
    warnings->add(shown + " is beyond 32 bits and " + stored_as("0xffffffff") +
                  "; the largest value is 0xffffffff");
  else if (*n.rest != '\0')
    warnings->add(shown + " " + stored_as(hex32(n.value)) + ": " + quoted_excerpt(n.rest) +
                  " after the digits " + either("is", "would be") + " ignored; " + kNumberForms);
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
    warnings->add(shown + " has no digits and " + stored_as("0") + "; " + takes);
  else if (n.overflow)
    warnings->add(shown + " is outside 0 to 255 and " + either("stores", "would store") +
                  " its low 8 bits, " + stored + "; " + takes);
  else if (*n.rest != '\0')
    warnings->add(shown + " " + stored_as(stored) + ": " + quoted_excerpt(n.rest) + " after the digits " +
                  either("is", "would be") + " ignored; " + takes);
  else if (n.value > highest)
    warnings->add(shown + " " + stored_as(stored) + ", which -" + argument[1] + " does not define; " + takes);
  return static_cast<uint8_t>(n.value);
}

// A text cut to its field. The fields count bytes, and a character beyond
// ASCII takes two to four of them: a cut inside one leaves a part of it,
// which is no text at all. The password is never shown: a warning goes to
// build logs.
void copy_checked_text(diagnostics* warnings, void* field, size_t width, const char* argument,
                       const char* value, const char* what) {
  copy_text(field, width, value);
  size_t length = strlen(value);
  if (length <= width)
    return;
  utf8_cut split = utf8_character_at_cut(value, width);
  std::string sizes = " is " + std::to_string(length) + " bytes, longer than its field of " +
                      std::to_string(width) + " bytes";
  std::string splits = "; the cut " + either("splits", "would split") + " ";
  if (argument[1] == 'p') {
    warnings->add(std::string("the ") + what + " given with -p" + sizes + "; only its first " +
                  std::to_string(width) + " " + either("are", "would be") + " stored" +
                  (split.length ? splits + "one of its characters" : ""));
    return;
  }
  std::string stored = quoted_excerpt(std::string(value, width).c_str());
  std::string tail;
  if (split.length) {
    // The part of the character left in the field is shown as escapes.
    stored = "'";
    stored += escaped_name(std::string(value, split.start).c_str());
    for (size_t i = split.start; i < width; ++i)
      stored += escaped_char(static_cast<unsigned char>(value[i]), '\'');
    stored += '\'';
    tail = splits + "the character " + quoted_name(std::string(value + split.start, split.length).c_str());
  }
  warnings->add(std::string("the ") + what + " in " + quoted_excerpt(argument) + sizes + "; " + stored + " " +
                either("is", "would be") + " stored" + tail);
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
      settings->given_fields |= GIVEN_VERIFY;
      return MODE_KEEP;
    case 'd':
      header->tvsrc_select = select_value(warnings, argument, 2);
      settings->given_fields |= GIVEN_TVSRC;
      return MODE_KEEP;
    case 'b':
      header->buzzer_select = select_value(warnings, argument, 1);
      settings->given_fields |= GIVEN_BUZZER;
      return MODE_KEEP;
    case 't':
      copy_checked_text(warnings, header->target_name, sizeof header->target_name, argument, value,
                        "target name");
      settings->given_fields |= GIVEN_TARGET_NAME;
      return MODE_KEEP;
    case 'a': {
      number_reading n = read_number(value);
      check_number(warnings, argument, value, n);
      header->program_address.set(n.value);
      settings->address_given = true;
      settings->given_fields |= GIVEN_PROGRAM_ADDRESS;
      return MODE_KEEP;
    }
    case 'i':
      header->id_select = 1;
      settings->given_fields |= GIVEN_SERIAL;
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
      settings->given_fields |= GIVEN_SERIAL_ADDRESS;
      return MODE_KEEP;
    }
    case 'p':
      header->security_select = 1;
      settings->given_fields |= GIVEN_PASSWORD;
      copy_checked_text(warnings, header->pass, sizeof header->pass, argument, value, "password");
      return MODE_KEEP;
    case 'c':
      warn_of_ignored_value(warnings, "-c", value);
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
      warn_of_ignored_value(warnings, "-q", value, false);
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
  settings->unknown_options += "unknown option: \n";
  settings->unknown_options += argument;
  settings->unknown_options += '\n';
  return MODE_BAD_OPTION;
}

run_mode read_option_args(ov52_header* header, run_settings* settings, run_mode mode, int argc, char** argv) {
  run_mode pass_mode = mode == MODE_NONE ? MODE_CREATE : mode;
  for (int i = 1; i < argc; ++i) {
    if (is_file_argument(argv[i]))
      continue;
    std::string spaced = spaced_value_error(argv[i], name_after(i, argc, argv));
    if (!spaced.empty()) {
      settings->usage_error = spaced;
      return MODE_BAD_OPTION;
    }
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

std::string spaced_value_error(const char* argument, const char* next) {
  if (argument[0] != '-')
    return "";
  if ((argument[1] == 'f' || argument[1] == 'o') && argument[2] == '\0') {
    std::string text = "option ";
    text += argument;
    text += " needs its file name in the same argument: ";
    text += argument;
    text += next ? next : "FILE";
    return text;
  }
  if (argument[1] != '-')
    return "";
  for (const valued_option& option : kValuedOptions) {
    // --output has had its own message since it came.
    if (strcmp(argument + 2, option.name) != 0 || strcmp(option.name, "output") == 0)
      continue;
    std::string text = "option '";
    text += argument;
    text += "' needs its value after '=': ";
    text += argument;
    text += '=';
    text += next ? next : option.value;
    return text;
  }
  return "";
}

bool takes_file_name(const std::string& name) {
  for (const valued_option& option : kValuedOptions)
    if (name == option.name)
      return option.file_name;
  return false;
}

bool is_long_option_name(const std::string& word) {
  for (const valued_option& option : kValuedOptions)
    if (word == option.name)
      return true;
  for (const char* name : {"check", "verify", "version", "usage", "help", "strict", "json", "extract"})
    if (word == name)
      return true;
  return false;
}

bool takes_value(char letter) {
  return letter != '\0' && strchr("vdbtaisp", letter) != nullptr;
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
