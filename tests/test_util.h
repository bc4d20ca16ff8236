// Small helpers shared by the unit tests and the end-to-end tests. It
// includes nothing of src/, so that the end-to-end tests, which include it
// through end_to_end_support.h, stay black-box.
#ifndef OVPACK_TESTS_TEST_UTIL_H_
#define OVPACK_TESTS_TEST_UTIL_H_

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <type_traits>

// A fresh directory that is the working directory for the test's lifetime.
class scratch_directory {
 public:
  scratch_directory() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "ovpack-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
    std::filesystem::current_path(path_);
  }
  ~scratch_directory() {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(path_);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

// True when the command is on the PATH.
inline bool have_tool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Bytes that differ from their neighbours and hold no long runs of 0xFF.
// The generator's first state is seed * 2654435761 + offset: the unit tests
// were written with the offset 1, the end-to-end tests with 7, and each
// keeps its own, so that every test packs the bytes it always packed.
inline std::string pattern_bytes(size_t n, unsigned seed, uint32_t offset = 1) {
  std::string bytes(n, '\0');
  uint32_t x = seed * 2654435761u + offset;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    bytes[i] = static_cast<char>(x >> 24);
  }
  return bytes;
}

// The bytes of a value as they lie in memory (a header struct, as written).
template <typename T>
std::string bytes_of(const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// The text as UTF-16 code units without a byte-order mark, each character
// one unit: how Windows tools save "Unicode" text.
inline std::string utf16(const std::string& text, bool big_endian) {
  std::string out;
  for (char c : text) {
    out += big_endian ? '\0' : c;
    out += big_endian ? c : '\0';
  }
  return out;
}

inline void write_file(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

inline std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The SHA-256 of a file as coreutils' sha256sum computes it: the reference
// the tool's digests are held against. Empty when it cannot be run.
inline std::string sha256sum(const std::string& name) {
  std::string command = "sha256sum < '" + name + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return "";
  char digest[64];
  size_t n = fread(digest, 1, sizeof digest, pipe);
  pclose(pipe);
  return std::string(digest, n == sizeof digest ? n : 0);
}

// What print writes to the stream it is given.
template <typename Print>
std::string capture(Print print) {
  char* text = nullptr;
  size_t length = 0;
  FILE* out = open_memstream(&text, &length);
  print(out);
  fclose(out);
  std::string result(text, length);
  free(text);
  return result;
}

#endif  // OVPACK_TESTS_TEST_UTIL_H_
