// What the output file needs from the operating system, one implementation
// per platform: output_file-posix.cc and output_file-win32.cc. Every call
// that can fail returns false (or -1) with the errno value in *error.
#ifndef OVPACK_PLATFORM_OUTPUT_FILE_SYSTEM_H_
#define OVPACK_PLATFORM_OUTPUT_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace ovpack {

// What a name stands for: a file that the new one may replace, or a thing
// that a file renamed over it would do away with.
enum class target_kind { file, character_device, block_device, fifo, socket, device };

// The file that a target name stands for, and what the new file takes over
// from it.
struct resolved_target {
  std::string path;     // where the new file goes: the name, or its links' final target
  bool exists = false;  // a file is there now
  unsigned mode = 0;    // the permission bits the new file gets
  long owner = -1;      // the owner and group to give it back, where known
  long group = -1;
  target_kind kind = target_kind::file;
  std::string device;  // for a device the system keeps the name for, what to say of it
};

// Follows symbolic links to the final target and refuses a target the user
// may not write (EACCES), a directory (EISDIR), a link loop (ELOOP) and a
// link that the kernel would not follow for an open (kLinkOfAnotherUser). A
// target that is no file is resolved with its kind and nothing else.
bool resolve_target(const std::string& name, resolved_target* target, int* error);

// resolve_target's *error for a link in a sticky world-writable folder
// (/tmp) that neither the user nor the folder's owner owns: another user
// may have planted it there to have the run replace a file of theirs
// choosing. No errno value is negative.
constexpr int kLinkOfAnotherUser = -1;

// 1 or 2 when name is the process's own standard output or error (by any
// name: /dev/stdout, /proc/self/fd/1, the file the shell redirected it to,
// its pipe), which a rename would do away with or write past; 0 otherwise.
// A terminal or another device is left to the refusal of devices.
int standard_stream_named(const std::string& name);

// Fills letters[0..count) with letters and digits from the system's random
// source, for names that another user cannot take before the run does.
void random_letters(char* letters, size_t count);

// The folder that path's file is in, as the messages name it: "." for a
// bare name.
std::string folder_of(const std::string& path);

// The path, its last name cut if need be so that `reserved` more ASCII
// characters after it stay within the system's limit for a name in that
// folder. Never cuts inside a character.
std::string temporary_stem(const std::string& path, size_t reserved);

// Creates path exclusively, readable and writable by the owner alone; never
// through a link (EEXIST).
int create_temporary(const std::string& path, int* error);

bool write_fully(int fd, const void* data, size_t count, int* error);
// May move the file position (Windows has no pwrite): the last write.
bool write_fully_at(int fd, uint64_t offset, const void* data, size_t count, int* error);

// Asks the system to start writing bytes [offset, offset + count) to disk
// without waiting, so that the final flush finds less to do. A hint only.
void start_writeback(int fd, uint64_t offset, uint64_t count);

// Gives the file the target's permissions and, if the user may, its owner
// and group; the set-user-ID bit only with the owner, the set-group-ID bit
// only with the group. Flushes it to disk and closes it; fd is closed on
// failure too.
bool finish_temporary(int fd, const resolved_target& target, int* error);

void close_temporary(int fd);
void remove_temporary(const std::string& path);

// Whether the finished temporary can be renamed over the target as things
// are now: false, with *reason saying why and what to do, when the rename
// is bound to fail.
bool can_replace(const resolved_target& target, const std::string& temporary, std::string* reason);

// Replaces to with from in one step; *reason is the system's text.
bool replace_file(const std::string& from, const std::string& to, std::string* reason);

// Makes a rename within path's directory durable; *reason names what failed.
bool sync_directory_of(const std::string& path, std::string* reason);

int current_pid();

}  // namespace ovpack

#endif  // OVPACK_PLATFORM_OUTPUT_FILE_SYSTEM_H_
