// Small helpers shared by the unit tests.
#ifndef OVPACK_TESTS_TEST_UTIL_H_
#define OVPACK_TESTS_TEST_UTIL_H_

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/wording.h"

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

// Warning lines as a run without --strict prints them.
inline std::vector<std::string> as_warned(const std::vector<std::string>& lines) {
  std::vector<std::string> texts;
  for (const std::string& line : lines)
    texts.push_back(ovpack::in_tense(line, false));
  return texts;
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
