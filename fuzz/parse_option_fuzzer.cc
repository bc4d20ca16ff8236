// parse_option on one command-line argument of arbitrary bytes. Besides
// crashes and out-of-bounds reads, it checks that an option changes only the
// header bytes its letter owns and answers the mode its letter stands for.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "cli/options.h"
#include "fuzz_support.h"

using namespace ovpack;

namespace {

struct byte_range {
  size_t offset;
  size_t count;
};

// Header bytes each option may write, from the layout: the field it sets and
// the select byte it raises.
struct letter_rule {
  char letter;
  byte_range field;
  byte_range select;
  option_answer answer;
};

constexpr byte_range kNothing = {0, 0};
constexpr letter_rule kRules[] = {
    {'v', {20, 1}, kNothing, kKeep},
    {'d', {19, 1}, kNothing, kKeep},
    {'b', {21, 1}, kNothing, kKeep},
    {'t', {9, 10}, kNothing, kKeep},
    {'a', {24, 4}, kNothing, kKeep},
    {'i', {40, 32}, {22, 1}, kKeep},
    {'s', {36, 4}, {22, 1}, kKeep},
    {'p', {72, 12}, {23, 1}, kKeep},
    {'c', kNothing, kNothing, chosen(run_mode::checksum)},
    {'f', kNothing, kNothing, kKeep},
    {'h', kNothing, kNothing, chosen(run_mode::help)},
    {'q', kNothing, kNothing, kKeep},
    {'o', kNothing, kNothing, kKeep},  // with a file name; without one, a usage error
};

// An answer in a failure's line: the mode chosen, or -1 to keep it, -2 for
// an option refused.
int shown(option_answer answer) {
  if (answer == kKeep)
    return -1;
  return answer == kBadOption ? -2 : static_cast<int>(answer.mode);
}

bool inside(size_t i, byte_range r) {
  return i >= r.offset && i < r.offset + r.count;
}

// The image options' numbers are written as for -a: an optional sign, then
// decimal, 0x hex or 0 octal digits, at most 32 bits, nothing after them.
bool number_value(const char* text, uint64_t* out = nullptr, uint64_t largest = 0xFFFFFFFF) {
  bool negative = *text == '-';
  if (*text == '-' || *text == '+')
    ++text;
  int base = 10;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text += 2;
  } else if (text[0] == '0') {
    base = 8;
  }
  if (*text == '\0')
    return false;
  uint64_t value = 0;
  for (; *text != '\0'; ++text) {
    const char* digits = "0123456789abcdef";
    const char* d = strchr(digits, *text >= 'A' && *text <= 'F' ? *text - 'A' + 'a' : *text);
    if (*text == '\0' || d == nullptr || d - digits >= base)
      return false;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d - digits);
    if (value > largest)
      return false;
  }
  // A minus sign negates modulo 2^32, as for -a.
  if (out)
    *out = negative ? (0x100000000 - value) & 0xFFFFFFFF : value;
  return true;
}

// "--max-fill=" also takes K, M or G (either case) after the number.
bool max_fill_value(const char* text) {
  std::string number = text;
  if (!number.empty() && strchr("kKmMgG", number.back()) != nullptr)
    number.pop_back();
  return number_value(number.c_str());
}

// A range's end, and --pad-to's address, may be the top of the address
// space itself.
constexpr uint64_t kTop = uint64_t{1} << 32;

// "--crop=" and "--exclude=": two numbers around the first comma, the
// first below the second.
bool range_value(const char* text) {
  const char* comma = strchr(text, ',');
  uint64_t start, end;
  return comma && number_value(std::string(text, comma).c_str(), &start) &&
         number_value(comma + 1, &end, kTop) && start < end;
}

// "--add=FILE@ADDRESS": text after the last '@' that starts with a digit
// was meant as an address, and must be one, unless a file has the whole
// name.
bool added_value(const char* text) {
  const char* at = strrchr(text, '@');
  struct stat info;
  if (*text == '\0')
    return false;
  return !at || at == text || at[1] < '0' || at[1] > '9' || number_value(at + 1) || stat(text, &info) == 0;
}

// The run settings' long options match by their whole name; the others are
// prefix tests, tried in this order.
option_answer long_option_mode(const char* word) {
  if (strncmp(word, "format=", 7) == 0) {
    const char* format = word + 7;
    for (const char* name : {"auto", "raw", "ihex", "srec", "ti-txt", "elf", "uf2", "dfuse"}) {
      if (strcmp(format, name) == 0)
        return kKeep;
    }
    return kBadOption;
  }
  if (strncmp(word, "max-fill=", 9) == 0)
    return max_fill_value(word + 9) ? kKeep : kBadOption;
  for (const char* name : {"crop=", "exclude="}) {
    if (strncmp(word, name, strlen(name)) == 0)
      return range_value(word + strlen(name)) ? kKeep : kBadOption;
  }
  if (strncmp(word, "pad-to=", 7) == 0) {
    uint64_t address = 0;
    return number_value(word + 7, &address, kTop) ? kKeep : kBadOption;
  }
  if (strncmp(word, "uf2-family=", 11) == 0)
    return number_value(word + 11) ? kKeep : kBadOption;
  if (strncmp(word, "add=", 4) == 0)
    return added_value(word + 4) ? kKeep : kBadOption;
  if (strncmp(word, "record-size=", 12) == 0) {
    uint64_t size = 0;
    return number_value(word + 12, &size) && size >= 1 && size <= 255 ? kKeep : kBadOption;
  }
  // A file name or a section pattern: anything but nothing.
  for (const char* name : {"only-section=", "remove-section=", "expect="}) {
    if (strncmp(word, name, strlen(name)) == 0)
      return word[strlen(name)] != '\0' ? kKeep : kBadOption;
  }
  for (const char* name : {"json", "map", "lpc-checksum"}) {
    if (strcmp(word, name) == 0)
      return kKeep;
  }
  if (strcmp(word, "extract") == 0)
    return chosen(run_mode::extract);
  if (strncmp(word, "output", 6) == 0 && (word[6] == '\0' || word[6] == '='))
    return word[6] == '=' && word[7] != '\0' ? kKeep : kBadOption;
  auto starts = [word](const char* prefix) { return strncmp(word, prefix, strlen(prefix)) == 0; };
  // A name glued to an option that reads data files would be read in
  // place of ovpack.bin's: refused.
  bool glued = strchr(word, '=') != nullptr;
  if (starts("chec"))
    return glued ? kBadOption : chosen(run_mode::check);
  if (starts("version"))
    return chosen(run_mode::version);
  if (starts("usage"))
    return chosen(run_mode::usage);
  if (starts("help"))
    return chosen(run_mode::help);
  if (starts("verify"))
    return glued ? kBadOption : chosen(run_mode::verify);
  if (strcmp(word, "strict") == 0)
    return kKeep;
  return kBadOption;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  silence_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An argument ends at its first NUL byte. An exact-size copy lets ASan
  // catch any read past its terminator.
  size_t length = strnlen(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<char[]> argument(new char[length + 1]);
  memcpy(argument.get(), data, length);
  argument[length] = '\0';

  // Start from a header with no zero bytes, so that a cleared byte shows.
  ov52_header header;
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&header);
  for (size_t i = 0; i < sizeof header; ++i)
    bytes[i] = static_cast<unsigned char>(0x80 | i);
  ov52_header before = header;
  const unsigned char* old_bytes = reinterpret_cast<const unsigned char*>(&before);

  run_options settings;
  option_findings found;
  option_answer answer = parse_option(&header, &settings, &found, argument.get());

  const letter_rule* rule = nullptr;
  char letter = length >= 2 && argument[0] == '-' ? argument[1] : '\0';
  for (const letter_rule& r : kRules) {
    if (r.letter == letter)
      rule = &r;
  }
  if (letter == '-') {
    if (answer != long_option_mode(argument.get() + 2))
      fuzz_failure("long option '%s' answered %d", argument.get(), shown(answer));
    bool output = strncmp(argument.get(), "--output=", 9) == 0;
    if (settings.output != (output ? argument.get() + 9 : ""))
      fuzz_failure("'%s' set the output name '%s'", argument.get(), settings.output.c_str());
  } else if (letter == 'o') {
    if (answer != (length > 2 ? kKeep : kBadOption) || settings.output != argument.get() + 2)
      fuzz_failure("'%s' answered %d with the output name '%s'", argument.get(), shown(answer),
                   settings.output.c_str());
  } else if (letter == 'c') {
    if (answer != (length > 2 ? kBadOption : chosen(run_mode::checksum)))
      fuzz_failure("'%s' answered %d", argument.get(), shown(answer));
  } else if (rule ? answer != rule->answer : answer != kBadOption) {
    fuzz_failure("'%s' answered %d", argument.get(), shown(answer));
  }
  for (size_t i = 0; i < sizeof header; ++i) {
    if (bytes[i] == old_bytes[i])
      continue;
    if (!rule || !(inside(i, rule->field) || inside(i, rule->select)))
      fuzz_failure("'%s' changed header byte %zu", argument.get(), i);
  }
  if (rule && rule->select.count > 0 && bytes[rule->select.offset] != 1)
    fuzz_failure("'%s' left its select byte at %u", argument.get(), bytes[rule->select.offset]);
  // A numeric serial number owns only the first four bytes of the field.
  if (letter == 'i' && argument[2] != '@' && memcmp(bytes + 44, old_bytes + 44, 28) != 0)
    fuzz_failure("'%s' changed id bytes past the number", argument.get());
  return 0;
}
