// The option-file reader on arbitrary file contents (CR LF line ends, NUL
// bytes, over-long lines), compared with a reference that cuts the lines
// by the rules and hands each option to parse_option.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "options.h"

namespace {

constexpr size_t kLineBuffer = 1024;

// A line is its bytes up to and including '\n'; only the first 1023 are
// kept, and a NUL byte ends what the parser sees of it.
run_mode reference_read(ov52_header* header, run_mode mode, const uint8_t* data, size_t size) {
  run_mode file_mode = mode == MODE_NONE ? MODE_CREATE : mode;
  int accepted = 0;
  for (size_t start = 0; start < size;) {
    const uint8_t* newline = static_cast<const uint8_t*>(memchr(data + start, '\n', size - start));
    size_t end = newline ? static_cast<size_t>(newline - data) + 1 : size;
    std::string line(reinterpret_cast<const char*>(data + start), std::min(end - start, kLineBuffer - 1));
    start = end;
    line.resize(strlen(line.c_str()));
    size_t begin = line.find_first_not_of(" \t");
    if (begin == std::string::npos || line[begin] != '-')
      continue;
    std::string option = line.substr(begin, line.find_first_of(" \t\r\n", begin) - begin);
    run_settings settings;
    run_mode answer = parse_option(header, &settings, option.c_str());
    if (answer == MODE_BAD_OPTION)
      continue;
    ++accepted;
    if (answer != MODE_KEEP)
      file_mode = answer;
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
  for (run_mode incoming : {MODE_NONE, MODE_VERSION}) {
    ov52_header header;
    ov52_header expected;
    ov52_header_initialize(&header);
    ov52_header_initialize(&expected);
    std::string err;
    run_settings settings;
    run_mode mode = read_option_file(&header, &settings, incoming, path, &err);
    if (!err.empty())
      fuzz_failure("the reader failed: %s", err.c_str());
    run_mode expected_mode = reference_read(&expected, incoming, data, size);
    if (mode != expected_mode)
      fuzz_failure("mode %d, expected %d (incoming %d)", mode, expected_mode, incoming);
    if (memcmp(&header, &expected, sizeof header) != 0)
      fuzz_failure("the header differs from the reference (incoming %d)", incoming);
  }
  return 0;
}
