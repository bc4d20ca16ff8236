#include "cli/option_effects.h"

#include <cstdio>
#include <cstring>

#include "base/quoting.h"
#include "base/unicode_text.h"
#include "base/wording.h"
#include "cli/option_values.h"
#include "cli/options.h"
#include "data_file/expectations.h"

namespace ovpack {

namespace {

// A value glued to "-q" reads like something it is not, and is dropped.
void warn_of_ignored_value(diagnostics* warnings, const std::string& option, const char* value) {
  if (*value == '\0')
    return;
  warnings->add(option + " takes no value, " + quoted_name(value) + " " + either("is", "would be") +
                " ignored");
}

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
// which is no text at all. A secret value is never shown: a warning goes
// to build logs.
void copy_checked_text(const option_context& c, void* field, size_t width, const char* argument,
                       const char* value) {
  diagnostics* warnings = &c.found->warnings;
  const char* what = c.row.text_name;
  copy_text(field, width, value);
  size_t length = strlen(value);
  if (length <= width)
    return;
  utf8_cut split = utf8_character_at_cut(value, width);
  std::string sizes = " is " + std::to_string(length) + " bytes, longer than its field of " +
                      std::to_string(width) + " bytes";
  std::string splits = "; the cut " + either("splits", "would split") + " ";
  if (c.row.secret) {
    warnings->add(std::string("the ") + what + " given with -" + c.row.letter + sizes + "; only its first " +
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

namespace {

option_answer set_select(const option_context& c, const char* argument, uint8_t* field, given_field given) {
  *field = select_value(&c.found->warnings, argument, c.row.highest);
  c.options->given_fields |= given;
  return kKeep;
}

}  // namespace

option_answer apply_verify_select(const option_context& c, const char* argument, const char*) {
  return set_select(c, argument, &c.header->verify_select, GIVEN_VERIFY);
}

option_answer apply_tvsrc_select(const option_context& c, const char* argument, const char*) {
  return set_select(c, argument, &c.header->tvsrc_select, GIVEN_TVSRC);
}

option_answer apply_buzzer_select(const option_context& c, const char* argument, const char*) {
  return set_select(c, argument, &c.header->buzzer_select, GIVEN_BUZZER);
}

option_answer apply_target_name(const option_context& c, const char* argument, const char* value) {
  copy_checked_text(c, c.header->target_name, sizeof c.header->target_name, argument, value);
  c.options->given_fields |= GIVEN_TARGET_NAME;
  return kKeep;
}

option_answer apply_program_address(const option_context& c, const char* argument, const char* value) {
  number_reading n = read_number(value);
  check_number(&c.found->warnings, argument, value, n);
  c.header->program_address.set(n.value);
  c.options->address_given = true;
  c.options->given_fields |= GIVEN_PROGRAM_ADDRESS;
  return kKeep;
}

option_answer apply_serial(const option_context& c, const char* argument, const char* value) {
  ov52_header* header = c.header;
  header->id_select = 1;
  c.options->given_fields |= GIVEN_SERIAL;
  if (value[0] == '@') {
    copy_checked_text(c, header->id, sizeof header->id, argument, value + 1);
  } else {
    number_reading n = read_number(value);
    check_number(&c.found->warnings, argument, value, n);
    le32 serial;
    serial.set(n.value);
    memcpy(header->id, serial.bytes, sizeof serial.bytes);
  }
  return kKeep;
}

option_answer apply_serial_address(const option_context& c, const char* argument, const char* value) {
  c.header->id_select = 1;
  number_reading n = read_number(value);
  check_number(&c.found->warnings, argument, value, n);
  c.header->id_address.set(n.value);
  c.options->given_fields |= GIVEN_SERIAL_ADDRESS;
  return kKeep;
}

option_answer apply_password(const option_context& c, const char* argument, const char* value) {
  c.header->security_select = 1;
  c.options->given_fields |= GIVEN_PASSWORD;
  copy_checked_text(c, c.header->pass, sizeof c.header->pass, argument, value);
  return kKeep;
}

// -oFILE, or --output=FILE matched by its whole name, so "--outputs=x" is
// unknown rather than something close.
option_answer apply_output(const option_context& c, const char* argument, const char* value) {
  if (!value || *value == '\0') {
    c.found->usage_error =
        argument[1] == '-' ? c.row.empty_value_error : spaced_value_error(argument, nullptr);
    return kBadOption;
  }
  c.options->output = value;
  return kKeep;
}

option_answer apply_quiet(const option_context& c, const char*, const char* value) {
  warn_of_ignored_value(&c.found->warnings, "-q", value);
  c.options->quiet = true;
  return kKeep;
}

option_answer apply_option_file(const option_context&, const char*, const char*) {
  return kKeep;
}

option_answer apply_strict(const option_context& c, const char*, const char*) {
  c.options->strict = true;
  return kKeep;
}

option_answer apply_json(const option_context& c, const char*, const char*) {
  c.options->json = true;
  return kKeep;
}

option_answer apply_map(const option_context& c, const char*, const char*) {
  c.options->map = true;
  return kKeep;
}

// "-c" and the modes that read data files take their file as an argument
// of its own: a name glued to them ("-cline3.ovp", "--verify=line3.ovp")
// would have them read ovpack.bin, and report on a file that was not named.
option_answer apply_mode(const option_context& c, const char* argument, const char* value) {
  run_mode mode = c.row.chooses;
  // Where the option as written ends, and the name glued to it starts.
  const char* name = nullptr;
  const char* option_end = nullptr;
  if (c.row.letter != '\0' && argument[1] != '-') {
    if (mode == run_mode::checksum && *value != '\0')
      option_end = name = value;
  } else if (mode == run_mode::check || mode == run_mode::verify) {
    option_end = strchr(argument, '=');
    name = option_end ? option_end + 1 : nullptr;
  }
  if (!name)
    return chosen(mode);
  if (c.found->usage_error.empty()) {
    const std::string option(argument, static_cast<size_t>(option_end - argument));
    c.found->usage_error = "option " + option + " takes the data file as its own argument: " + option + " " +
                           (*name != '\0' ? escaped_name(name) : "FILE");
  }
  return kBadOption;
}

}  // namespace ovpack
