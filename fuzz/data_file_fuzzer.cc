// The reader and both reports on a data file of arbitrary bytes and length.
// Checks: a header is loaded exactly when the file holds 84 bytes or more,
// and it is those bytes; the checksum line is the stored checksum; the dump
// has its fixed shape, holds only printable ASCII, tabs and newlines, and
// its literals decode back to the stored bytes under C's escape rules;
// verify fails exactly the checks the bytes fail; an extract writes exactly
// when verify passes, and raw, the stored image's program_size bytes.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data_file/data_file.h"
#include "data_file/extract.h"
#include "data_file/header_report.h"
#include "data_file/verify.h"
#include "fuzz_support.h"

using namespace ovpack;

namespace {

scratch_file* file;

std::string capture(void (*report)(const ov52_header*, FILE*), const ov52_header* header) {
  char* text = nullptr;
  size_t length = 0;
  FILE* out = open_memstream(&text, &length);
  if (!out)
    fuzz_failure("open_memstream failed");
  report(header, out);
  fclose(out);
  std::string result(text, length);
  free(text);
  return result;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start != text.size())
    fuzz_failure("the dump does not end with a newline");
  return lines;
}

// Decodes the body of a C literal closed by quote: plain characters, the
// escapes \\ \' \" and octal escapes of one to three digits. Anything else,
// an unescaped quote included, fails.
std::string decode_literal(const std::string& body, char quote) {
  std::string bytes;
  for (size_t i = 0; i < body.size();) {
    char c = body[i++];
    if (c == quote)
      fuzz_failure("unescaped %c inside a literal: %s", quote, body.c_str());
    if (c != '\\') {
      bytes += c;
      continue;
    }
    if (i == body.size())
      fuzz_failure("literal ends in a backslash: %s", body.c_str());
    c = body[i];
    if (c == '\\' || c == '\'' || c == '"') {
      bytes += c;
      ++i;
      continue;
    }
    int value = 0;
    int digits = 0;
    for (; digits < 3 && i < body.size() && body[i] >= '0' && body[i] <= '7'; ++digits, ++i)
      value = value * 8 + (body[i] - '0');
    if (digits == 0 || value > 0xFF)
      fuzz_failure("bad escape in literal: %s", body.c_str());
    bytes += static_cast<char>(value);
  }
  return bytes;
}

// A line "\t" + "\"...\"" + suffix; returns the decoded bytes.
std::string string_literal(const std::string& line, const char* suffix) {
  size_t tail = strlen(suffix);
  if (line.size() < 3 + tail || line.compare(0, 2, "\t\"") != 0 ||
      line.compare(line.size() - tail - 1, tail + 1, std::string("\"") + suffix) != 0)
    fuzz_failure("malformed literal line: %s", line.c_str());
  return decode_literal(line.substr(2, line.size() - tail - 3), '"');
}

std::string stored_text(const char* field, size_t width) {
  return std::string(field, strnlen(field, width));
}

void check_dump(const ov52_header& header, const std::string& dump) {
  for (unsigned char c : dump) {
    if (!(c >= 0x20 && c <= 0x7E) && c != '\t' && c != '\n')
      fuzz_failure("raw byte 0x%02x in the dump", c);
  }
  std::vector<std::string> lines = split_lines(dump);
  // 19 declaration lines, 15 field lines, 8 id lines, the password, "}".
  if (lines.size() != 44 || lines[18] != "} user = {" || lines[43] != "}")
    fuzz_failure("the dump has %zu lines", lines.size());

  const std::string& signature = lines[19];
  const std::string suffix = "},\t// signature";
  if (signature.compare(0, 2, "\t{") != 0 || signature.size() < suffix.size() + 2 ||
      signature.compare(signature.size() - suffix.size(), suffix.size(), suffix) != 0)
    fuzz_failure("malformed signature line: %s", signature.c_str());
  std::string constants = signature.substr(2, signature.size() - suffix.size() - 2);
  std::string decoded;
  size_t i = 0;
  for (int n = 0; n < 4; ++n) {
    if (n > 0 && constants.compare(i, 2, ", ") == 0)
      i += 2;
    if (i >= constants.size() || constants[i] != '\'')
      fuzz_failure("malformed signature: %s", constants.c_str());
    size_t close = i + 1;
    while (close < constants.size() && constants[close] != '\'')
      close += constants[close] == '\\' ? 2 : 1;
    std::string one = decode_literal(constants.substr(i + 1, close - i - 1), '\'');
    if (one.size() != 1)
      fuzz_failure("signature constant of %zu bytes: %s", one.size(), constants.c_str());
    decoded += one;
    i = close + 1;
  }
  if (i != constants.size() || decoded != std::string(header.signature, 4))
    fuzz_failure("signature does not decode to the stored bytes: %s", constants.c_str());

  if (string_literal(lines[23], ",\t// target name") != stored_text(header.target_name, 10))
    fuzz_failure("target name does not decode to the stored bytes: %s", lines[23].c_str());
  if (string_literal(lines[42], ",\t// password") != stored_text(header.pass, 12))
    fuzz_failure("password does not decode to the stored bytes: %s", lines[42].c_str());

  for (int row = 0; row < 8; ++row) {
    char expected[64];
    const unsigned char* id = header.id + 4 * row;
    snprintf(expected, sizeof expected, "\t%02x%02x%02x%02x%s", id[0], id[1], id[2], id[3],
             row == 7 ? ",\t// initial serial number" : "");
    if (lines[34 + row] != expected)
      fuzz_failure("id line %d reads %s", row, lines[34 + row].c_str());
  }
}

// How many of the verify checks a file fails, worked out from its bytes.
int failed_checks(const uint8_t* data, size_t size) {
  auto word = [data](size_t at) { return data[at] | data[at + 1] << 8; };
  uint32_t header_sum = 0;
  for (size_t i = 0; i < kHeaderSize; i += 2)
    header_sum += word(i);
  uint32_t image_sum = 0;
  for (size_t i = kHeaderSize; i < size; i += 2)
    image_sum += data[i] | (i + 1 < size ? data[i + 1] : 0xFF) << 8;
  uint32_t program_size = word(28) | static_cast<uint32_t>(word(30)) << 16;
  return (memcmp(data, "OV52", 4) != 0) + (word(4) != 84) + ((header_sum & 0xFFFF) != 0xFFFF) +
         (data[8] != 1) + (size - kHeaderSize != program_size) +
         ((image_sum & 0xFFFF) != static_cast<uint32_t>(word(32)));
}

bool read_all(const std::string& name, std::string* bytes) {
  FILE* f = fopen(name.c_str(), "rb");
  if (!f)
    return false;
  bytes->clear();
  char block[4096];
  for (size_t n; (n = fread(block, 1, sizeof block, f)) > 0;)
    bytes->append(block, n);
  fclose(f);
  return true;
}

// The output file catches the signals that end a process, to remove its
// temporary first, and holds them after its rename, as a run that ends
// there wants. libFuzzer needs its own alarm handler back between inputs.
class saved_signals {
 public:
  saved_signals() {
    sigprocmask(SIG_SETMASK, nullptr, &mask_);
    for (size_t i = 0; i < kCount; ++i)
      sigaction(kSignals[i], nullptr, &actions_[i]);
    // libFuzzer's timer alarms come on any of its threads, and one that
    // reached the output file's handler would end the run: a signal that
    // is ignored when the output file is opened stays ignored.
    signal(SIGALRM, SIG_IGN);
  }
  ~saved_signals() {
    for (size_t i = 0; i < kCount; ++i)
      sigaction(kSignals[i], &actions_[i], nullptr);
    sigprocmask(SIG_SETMASK, &mask_, nullptr);
  }

 private:
  static constexpr int kSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGALRM,
                                     SIGUSR1, SIGUSR2, SIGPIPE, SIGXFSZ};
  static constexpr size_t kCount = sizeof kSignals / sizeof kSignals[0];
  sigset_t mask_;
  struct sigaction actions_[kCount];
};

void check_extract(const char* path, const uint8_t* data, size_t size, verify_status verified) {
  saved_signals saved;
  std::string output = std::string(path) + ".out";
  const image_format formats[] = {image_format::raw, image_format::intel_hex, image_format::srecord};
  for (image_format format : formats) {
    remove(output.c_str());
    extract_request request;
    request.data_file = path;
    request.output = output.c_str();
    request.record_size = 1 + size % 255;
    image_extractor extractor;
    verify_result result;
    std::string err;
    verify_status status = extractor.run(request, format, &result, &err);
    bool committed = status == verify_status::ok && extractor.commit(&err);
    struct stat st;
    bool exists = stat(output.c_str(), &st) == 0;
    // Only a text format can refuse an intact file: its addresses pass 4 GiB.
    bool refused = status == verify_status::unreadable && verified == verify_status::ok;
    if (status != verified && !(refused && format != image_format::raw))
      fuzz_failure("extract answered %d where verify answered %d (%s)", static_cast<int>(status),
                   static_cast<int>(verified), err.c_str());
    if (exists != committed)
      fuzz_failure("extract left %s an output after answering %d (%s)", exists ? "" : "no",
                   static_cast<int>(status), err.c_str());
    std::string bytes;
    if (committed && !read_all(output, &bytes))
      fuzz_failure("cannot read the extracted file back");
    if (committed && static_cast<uint64_t>(bytes.size()) != extractor.written())
      fuzz_failure("extract wrote %zu bytes and said %llu", bytes.size(),
                   static_cast<unsigned long long>(extractor.written()));
    if (committed && format == image_format::raw &&
        bytes != std::string(reinterpret_cast<const char*>(data) + kHeaderSize, size - kHeaderSize))
      fuzz_failure("the raw extract is not the stored image");
  }
  remove(output.c_str());
}

void check_verify(const char* path, const uint8_t* data, size_t size) {
  char* text = nullptr;
  size_t length = 0;
  FILE* out = open_memstream(&text, &length);
  if (!out)
    fuzz_failure("open_memstream failed");
  std::string err;
  verify_result result;
  verify_status status = verify_data_file(path, {}, &result, &err);
  if (status != verify_status::unreadable)
    print_verify_report(path, result, out);
  fclose(out);
  std::string report(text, length);
  free(text);
  int failed = failed_checks(data, size);
  size_t lines = static_cast<size_t>(std::count(report.begin(), report.end(), '\n'));
  if (status != (failed == 0 ? verify_status::ok : verify_status::damaged))
    fuzz_failure("verify answered %d for a file failing %d checks (%s)", static_cast<int>(status), failed,
                 err.c_str());
  if (lines != static_cast<size_t>(failed == 0 ? 1 : failed) || report.find(std::string(path) + ": ") != 0)
    fuzz_failure("verify printed %zu lines for %d failed checks: %s", lines, failed, report.c_str());
  check_extract(path, data, size, status);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  file = new scratch_file;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = file->write(data, size);
  ov52_header header;
  std::string err;
  bool loaded = load_header(path, &header, &err);
  if (loaded != (size >= kHeaderSize))
    fuzz_failure("load_header answered %d for %zu bytes (%s)", loaded, size, err.c_str());
  if (!loaded)
    return 0;
  if (memcmp(&header, data, kHeaderSize) != 0)
    fuzz_failure("the loaded header is not the file's first 84 bytes");

  char line[64];
  snprintf(line, sizeof line, "program checksum 0x%04x\n", data[32] | data[33] << 8);
  if (capture(display_checksum, &header) != line)
    fuzz_failure("checksum line differs from \"%s\"", line);
  check_dump(header, capture(ov52_header_output, &header));
  check_verify(path, data, size);
  return 0;
}
