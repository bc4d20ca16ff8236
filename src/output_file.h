// A file that is written whole or not at all. The bytes go to a temporary
// file beside the target, named "<target>.<pid>-<n>.tmp"; commit() makes
// them durable and renames the temporary over the target. Until then, and
// after any failure, the target is untouched and the temporary is removed,
// also when the process is ended by SIGHUP, SIGINT or SIGTERM.
#ifndef OVPACK_OUTPUT_FILE_H_
#define OVPACK_OUTPUT_FILE_H_

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

class output_file {
 public:
  output_file() = default;
  output_file(const output_file&) = delete;
  output_file& operator=(const output_file&) = delete;
  ~output_file();

  // Creates the temporary with the permissions a plain create would give
  // the target (0666 less the umask).
  bool open(const char* target, std::string* err);

  // Appends bytes; a failure is remembered and reported by commit().
  void write(const void* data, size_t count);

  // Flushes, syncs and closes the temporary, then renames it over the
  // target. On failure the temporary is removed.
  bool commit(std::string* err);

 private:
  void discard();

  std::string target_;
  std::string temporary_;
  FILE* stream_ = nullptr;
  std::unique_ptr<char[]> stream_buffer_;
  int write_errno_ = 0;
};

#endif  // OVPACK_OUTPUT_FILE_H_
