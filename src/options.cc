#include "options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "input_file.h"

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* skip_space(const char* p) {
  while (is_space(*p))
    ++p;
  return p;
}

// Value of c as a digit in base, or -1.
int digit_value(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9')
    value = c - '0';
  else if (c >= 'a' && c <= 'f')
    value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    value = c - 'A' + 10;
  return value < base ? value : -1;
}

// The most an option file may hold: a bound for /dev/zero or a FIFO that is
// fed forever, far above any real file.
constexpr long kMaxOptionFileSize = 1 << 20;

// Reads a line of any length; keeps at most size - 1 of its bytes in line
// and drops the rest, so an over-long line never turns into a second line.
// *left counts down the bytes the file may still hold and goes negative at
// the first byte beyond. False at the end of the file or past the bound.
bool read_line(FILE* file, char* line, size_t size, long* left) {
  size_t length = 0;
  int c;
  while ((c = getc(file)) != EOF && --*left >= 0) {
    if (length + 1 < size)
      line[length++] = static_cast<char>(c);
    if (c == '\n')
      break;
  }
  line[length] = '\0';
  return *left >= 0 && (c != EOF || length > 0);
}

// "--chec" is already the dump and "--checksum" is the dump too, not the
// checksum report; "--veri" is too short to mean "--verify".
const long_option kLongOptions[] = {
    {"check", 4, MODE_CHECK}, {"version", 7, MODE_VERSION}, {"usage", 5, MODE_USAGE},
    {"help", 4, MODE_USAGE},  {"verify", 6, MODE_VERIFY},
};

// The options that take a value or that are new words match by their whole
// name, so "--outputs" or "--jsonl" are unknown rather than something close.
run_mode parse_valued_long_option(const char* word, run_settings* settings) {
  if (strcmp(word, "json") == 0) {
    settings->json = true;
    return MODE_KEEP;
  }
  const char output[] = "output";
  if (strncmp(word, output, sizeof output - 1) == 0 &&
      (word[sizeof output - 1] == '\0' || word[sizeof output - 1] == '=')) {
    const char* value = word + sizeof output - 1;
    if (*value == '\0' || value[1] == '\0') {
      settings->usage_error = "option '--output' needs a file name in the same argument: --output=FILE";
      return MODE_BAD_OPTION;
    }
    settings->output = value + 1;
    return MODE_KEEP;
  }
  return MODE_NONE;
}

run_mode parse_long_option(const char* word) {
  for (const long_option& option : kLongOptions) {
    if (strncmp(word, option.name, option.length) == 0)
      return option.mode;
  }
  return MODE_BAD_OPTION;
}

}  // namespace

std::span<const long_option> long_options() {
  return kLongOptions;
}

uint8_t small_number(const char* text) {
  const char* p = skip_space(text);
  bool negative = *p == '-';
  if (*p == '-' || *p == '+')
    ++p;
  // Wrapping arithmetic keeps the low 8 bits exact for any length.
  uint32_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    value = value * 10 + static_cast<uint32_t>(*p - '0');
  return static_cast<uint8_t>(negative ? 0u - value : value);
}

uint32_t number(const char* text) {
  const char* p = skip_space(text);
  bool negative = *p == '-';
  if (*p == '-' || *p == '+')
    ++p;
  int base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  } else if (p[0] == '0') {
    base = 8;
  }
  uint64_t value = 0;
  bool overflow = false;
  for (int d; (d = digit_value(*p, base)) >= 0; ++p) {
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    if (value > 0xFFFFFFFF) {
      overflow = true;
      value = 0xFFFFFFFF;
    }
  }
  if (overflow)
    return 0xFFFFFFFF;
  uint32_t result = static_cast<uint32_t>(value);
  return negative ? 0u - result : result;
}

void copy_text(void* field, size_t width, const char* text) {
  size_t length = strnlen(text, width);
  memcpy(field, text, length);
  memset(static_cast<char*>(field) + length, 0, width - length);
}

run_mode parse_option(ov52_header* header, run_settings* settings, const char* argument) {
  char letter = argument[0] == '-' ? argument[1] : '\0';
  const char* value = letter != '\0' ? argument + 2 : "";
  switch (letter) {
    case 'v':
      header->verify_select = small_number(value);
      return MODE_KEEP;
    case 'd':
      header->tvsrc_select = small_number(value);
      return MODE_KEEP;
    case 'b':
      header->buzzer_select = small_number(value);
      return MODE_KEEP;
    case 't':
      copy_text(header->target_name, sizeof header->target_name, value);
      return MODE_KEEP;
    case 'a':
      header->program_address.set(number(value));
      settings->address_given = true;
      return MODE_KEEP;
    case 'i':
      header->id_select = 1;
      if (value[0] == '@') {
        copy_text(header->id, sizeof header->id, value + 1);
      } else {
        le32 serial;
        serial.set(number(value));
        memcpy(header->id, serial.bytes, sizeof serial.bytes);
      }
      return MODE_KEEP;
    case 's':
      header->id_select = 1;
      header->id_address.set(number(value));
      return MODE_KEEP;
    case 'p':
      header->security_select = 1;
      copy_text(header->pass, sizeof header->pass, value);
      return MODE_KEEP;
    case 'c':
      return MODE_CHECKSUM;
    case 'f':
      // Option files are read by the driver before this pass.
      return MODE_KEEP;
    case '-': {
      // MODE_BAD_OPTION from here comes with settings->usage_error, which
      // the driver reports instead of "unknown option".
      run_mode mode = parse_valued_long_option(value, settings);
      if (mode != MODE_NONE)
        return mode;
      mode = parse_long_option(value);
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
  run_mode file_mode = mode == MODE_NONE ? MODE_CREATE : mode;
  int accepted = 0;
  char line[1024];
  long left = kMaxOptionFileSize;
  while (read_line(file, line, sizeof line, &left)) {
    char* option = line + strspn(line, " \t");
    if (*option != '-')
      continue;  // blank lines and comments
    option[strcspn(option, " \t\r\n")] = '\0';
    run_mode answer = parse_option(header, settings, option);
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
  if (left < 0) {
    *err = "option file " + quoted_name(path) + " is larger than 1 MiB";
    return MODE_NONE;
  }
  return accepted > 0 ? file_mode : mode;
}

run_mode read_option_args(ov52_header* header, run_settings* settings, run_mode mode, int argc, char** argv) {
  run_mode pass_mode = mode == MODE_NONE ? MODE_CREATE : mode;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-')
      continue;
    run_mode answer = parse_option(header, settings, argv[i]);
    if (answer != MODE_KEEP)
      pass_mode = answer;
    if (answer == MODE_BAD_OPTION)
      break;
  }
  return pass_mode;
}
