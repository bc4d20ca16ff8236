// The option-file reader on arbitrary file contents (CR LF and CR line
// ends, NUL bytes, over-long lines, quoted names, byte-order marks, UTF-16),
// compared with a
// reference that decodes the whole file, cuts the lines by the rules and
// hands each option to parse_option; each -f line warns that option files
// do not nest.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cli/option_file.h"
#include "cli/options.h"
#include "fuzz_support.h"

using namespace ovpack;

namespace {

constexpr size_t kLineBuffer = 1024;
constexpr size_t kSample = 256;

void append_utf8(std::string* out, uint32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | c >> 6));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | c >> 12));
    out->push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | c >> 18));
    out->push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// UTF-16 without a mark: in the first 256 bytes, taken in whole pairs, one
// byte of every pair is NUL (the same one each time) and some other is not.
bool unmarked_utf16(const uint8_t* data, size_t size) {
  size_t n = std::min(size, kSample) / 2 * 2;
  for (size_t zero = 0; zero < 2; ++zero) {
    bool all_zero = n > 0, other = false;
    for (size_t i = 0; i < n; i += 2) {
      all_zero = all_zero && data[i + zero] == 0;
      other = other || data[i + 1 - zero] != 0;
    }
    if (all_zero && other)
      return true;
  }
  return false;
}

// The file's text as UTF-8: a UTF-8 mark dropped, UTF-16 after its mark
// converted, U+FFFD for what does not pair up.
std::string decoded(const uint8_t* data, size_t size) {
  if (size >= 3 && memcmp(data, "\xEF\xBB\xBF", 3) == 0)
    return std::string(reinterpret_cast<const char*>(data + 3), size - 3);
  bool le = size >= 2 && data[0] == 0xFF && data[1] == 0xFE;
  bool be = size >= 2 && data[0] == 0xFE && data[1] == 0xFF;
  if (!le && !be)
    return std::string(reinterpret_cast<const char*>(data), size);
  std::vector<uint32_t> units;
  for (size_t i = 2; i + 1 < size; i += 2)
    units.push_back(le ? data[i] | data[i + 1] << 8 : data[i] << 8 | data[i + 1]);
  std::string text;
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      append_utf8(&text, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      append_utf8(&text, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
    }
  }
  if (size % 2 == 1)
    append_utf8(&text, 0xFFFD);
  return text;
}

// An option whose value is a file name: read from the whole line, quoted
// or not, where the other options are cut at the line's 1023rd byte.
bool takes_file_name(const std::string& option) {
  for (const char* prefix : {"--output=", "--add=", "--expect="})
    if (option.compare(0, strlen(prefix), prefix) == 0)
      return true;
  return option.compare(0, 2, "-o") == 0;
}

// The option word as the parser gets it: a file name's quotes taken off
// (\" and \\ inside them), what follows the closing quote up to a blank
// kept; any other option up to its first blank.
std::string option_word(const std::string& line, size_t begin) {
  size_t end = line.find_first_of(" \t", begin);
  std::string word = line.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  if (!takes_file_name(word))
    return word;
  size_t value = word.compare(0, 2, "-o") == 0 ? begin + 2 : line.find('=', begin) + 1;
  if (value >= line.size() || line[value] != '"')
    return word;
  std::string unquoted = line.substr(begin, value - begin);
  size_t i = value + 1;
  for (; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\'))
      ++i;
    unquoted += line[i];
  }
  size_t tail = line.find_first_of(" \t", i + 1);
  return unquoted + line.substr(i + 1, tail == std::string::npos ? std::string::npos : tail - i - 1);
}

// Spaces, tabs, non-breaking spaces (C2 A0) and byte-order marks (EF BB
// BF) before the option are skipped.
size_t option_start(const std::string& line) {
  size_t begin = 0;
  while (begin < line.size()) {
    if (line[begin] == ' ' || line[begin] == '\t')
      begin += 1;
    else if (line.compare(begin, 2, "\xC2\xA0") == 0)
      begin += 2;
    else if (line.compare(begin, 3, "\xEF\xBB\xBF") == 0)
      begin += 3;
    else
      break;
  }
  return begin;
}

// A line ends at LF, CR LF or a lone CR; a NUL byte ends what the parser
// sees of it, and an option that takes no file name sees only its first
// 1023 bytes.
// *nested counts the lines that give -f, which reads nothing there and
// warns.
run_mode reference_read(ov52_header* header, run_mode mode, const uint8_t* raw, size_t raw_size,
                        int* nested) {
  *nested = 0;
  std::string text = decoded(raw, raw_size);
  run_mode file_mode = mode == run_mode::none ? run_mode::create : mode;
  int accepted = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    if (line.size() > kLineBuffer - 1 && !takes_file_name(line.substr(option_start(line.c_str()))))
      line.resize(kLineBuffer - 1);
    line.resize(strlen(line.c_str()));
    size_t begin = option_start(line);
    if (begin >= line.size() || line[begin] != '-')
      continue;
    std::string option = option_word(line, begin);
    *nested += option.compare(0, 2, "-f") == 0;
    run_options settings;
    option_findings found;
    option_answer answer = parse_option(header, &settings, &found, option.c_str());
    if (answer == kBadOption)
      continue;
    ++accepted;
    if (answer.what == option_answer::kind::choose)
      file_mode = answer.mode;
  }
  return accepted > 0 ? file_mode : mode;
}

scratch_file* file;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  silence_stdout();
  file = new scratch_file;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = file->write(data, size);
  for (run_mode incoming : {run_mode::none, run_mode::version}) {
    ov52_header header;
    ov52_header expected;
    ov52_header_initialize(&header);
    ov52_header_initialize(&expected);
    std::string err;
    run_options settings;
    option_findings found;
    run_mode mode = read_option_file(&header, &settings, &found, incoming, path, &err);
    if (unmarked_utf16(data, size)) {
      if (err.empty() || mode != run_mode::none)
        fuzz_failure("UTF-16 without a mark was read (mode %d)", static_cast<int>(mode));
      continue;
    }
    if (!err.empty())
      fuzz_failure("the reader failed: %s", err.c_str());
    // A line the run refuses (an unclosed quote, a value after a space)
    // ends the reading there, and the run with a usage error.
    if (!found.usage_error.empty())
      continue;
    int nested = 0;
    run_mode expected_mode = reference_read(&expected, incoming, data, size, &nested);
    int nested_warnings = 0;
    for (const warning& w : found.warnings.warnings())
      nested_warnings += w.text.find("ignored: option files do not nest; ") != std::string::npos;
    if (nested_warnings != nested)
      fuzz_failure("%d warnings of -f in the file, expected %d", nested_warnings, nested);
    if (mode != expected_mode)
      fuzz_failure("mode %d, expected %d (incoming %d)", static_cast<int>(mode),
                   static_cast<int>(expected_mode), static_cast<int>(incoming));
    if (memcmp(&header, &expected, sizeof header) != 0)
      fuzz_failure("the header differs from the reference (incoming %d)", static_cast<int>(incoming));
  }
  return 0;
}
