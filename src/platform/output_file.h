// A file that is written whole or not at all. The bytes go to a temporary
// file beside the target, named "<target>.<pid>-<8 random letters and
// digits>.tmp" (the target's part cut where the name would pass the
// system's limit for a name; a name that is taken is tried again with
// other letters, 100 times at most) and readable
// by its owner alone while it is written; finish() makes it durable with
// the target's permissions, and commit() renames it over the target. Until
// the rename, and after any failure, the target is untouched and the
// temporary is removed, also when a signal ends the process (see
// temporary_signals.h).
//
// A target that is a symbolic link stands for the link's final target: that
// file is replaced, and a dangling link creates it; except that a link the
// kernel would not follow for an open (one of another user in a sticky
// world-writable folder) is refused. A target that is no file (a device, a
// FIFO, a socket) is refused, and so is the process's own standard output
// or error.
#ifndef OVPACK_PLATFORM_OUTPUT_FILE_H_
#define OVPACK_PLATFORM_OUTPUT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/output_file_system.h"

namespace ovpack {

// Where the random part of a temporary's name comes from: letters and
// digits into letters[0..count).
using temporary_name_source = void (*)(char* letters, size_t count);

// For the tests alone, which need every try to meet a taken name: replaces
// the system's random source (random_letters); nullptr restores it.
void set_temporary_name_source(temporary_name_source source);

class output_file {
 public:
  output_file() = default;
  output_file(const output_file&) = delete;
  output_file& operator=(const output_file&) = delete;
  ~output_file();

  // Finds the file the target stands for, refuses one the user could not
  // write and one that is no file, and creates the temporary.
  bool open(const char* target, std::string* err);

  // Appends bytes to the temporary.
  bool write(const void* data, size_t count, std::string* err);

  // Overwrites bytes already written, at offset.
  bool write_at(uint64_t offset, const void* data, size_t count, std::string* err);

  // Gives the temporary the target's permissions (and owner, where the
  // user may set it), flushes it to disk and closes it.
  bool finish(std::string* err);

  // After finish(), looks for what would foreseeably make the rename fail
  // (the target become a directory, a folder that takes no new name, on
  // Windows a target that another program holds open or that is
  // read-only), so that no report is given for a file that would not be
  // replaced. On failure the temporary is removed. Called once the run's
  // own inputs are closed: Windows counts them among the programs that
  // hold the target open.
  bool replaceable(std::string* err);

  // Renames the finished temporary over the target and flushes the
  // directory. From here to the exit no signal ends the process. A failed
  // rename removes the temporary; a failed directory flush leaves the new
  // file in place, and *err says so.
  bool commit(std::string* err);

  // Whether the commit put the new file in place, even when the directory
  // flush after it failed.
  bool in_place() const { return in_place_; }

  // The temporary's name, for reading back what was written before the
  // commit.
  const std::string& temporary_name() const { return temporary_; }

  // Removes the temporary now; the target stays as it was.
  void abandon() { discard(); }

 private:
  bool create(std::string* err);
  bool fail(int error, std::string* err);
  bool folder_refused(int error, std::string* err);
  void discard();

  std::string name_;  // as the user gave it, for the error lines
  resolved_target target_;
  std::string temporary_;
  int fd_ = -1;
  uint64_t written_ = 0;     // bytes appended
  uint64_t handed_off_ = 0;  // bytes whose writeback has been started
  bool in_place_ = false;
};

}  // namespace ovpack

#endif  // OVPACK_PLATFORM_OUTPUT_FILE_H_
