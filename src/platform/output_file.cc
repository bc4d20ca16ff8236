#include "platform/output_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/quoting.h"
#include "platform/temporary_signals.h"

namespace ovpack {

namespace {

// How many names a temporary is tried with before the run gives up, and
// the length of each one's random part.
constexpr int kTries = 100;
constexpr size_t kRandomLetters = 8;

// The source of the random parts; the tests give one that repeats itself.
temporary_name_source name_source = random_letters;

const char* kind_text(target_kind kind) {
  switch (kind) {
    case target_kind::character_device:
      return "a character device";
    case target_kind::block_device:
      return "a block device";
    case target_kind::fifo:
      return "a FIFO";
    case target_kind::socket:
      return "a socket";
    case target_kind::device:
    case target_kind::file:
      break;
  }
  return "a device";
}

}  // namespace

output_file::~output_file() {
  discard();
}

bool output_file::fail(int error, std::string* err) {
  *err = "cannot write " + quoted_name(name_.c_str()) + ": " + strerror(error);
  discard();
  return false;
}

bool output_file::open(const char* target, std::string* err) {
  name_ = target;
  // Replaced by a file, the redirected stream would lose what the run
  // writes to it; written to, a pipe would get the data file.
  if (int stream = standard_stream_named(name_)) {
    *err = quoted_name(target) + (stream == 1 ? " is standard output" : " is standard error") +
           ": give a file name";
    return false;
  }
  int error = 0;
  if (!resolve_target(name_, &target_, &error)) {
    // The rename would fail on a directory; said before anything is written.
    if (error == EISDIR) {
      *err = "cannot replace " + quoted_name(target) + ": " + strerror(error);
      return false;
    }
    if (error == kLinkOfAnotherUser) {
      *err = quoted_name(target) +
             " is a link in a shared folder that another user owns: give the target's own name";
      return false;
    }
    return fail(error, err);
  }
  // The rename would put a plain file in the place of the device node, the
  // FIFO or the socket (as root, of /dev/null itself).
  if (target_.kind != target_kind::file) {
    std::string what = target_.device.empty() ? "is " + std::string(kind_text(target_.kind)) + ", not a file"
                                              : target_.device;
    *err = quoted_name(target) + " " + what + ": give a file name";
    return false;
  }
  return create(err);
}

// A name another user cannot foresee: one that made every name the pid
// gives in a shared folder (/tmp) would otherwise deny the run.
bool output_file::create(std::string* err) {
  std::string prefix =
      temporary_stem(target_.path, 1 + std::to_string(current_pid()).size() + 1 + kRandomLetters + 4);
  prefix += '.' + std::to_string(current_pid()) + '-';
  guard_temporary();
  std::string candidate;
  int error = 0;
  // O_EXCL never reuses a file someone else made, nor opens through a link.
  for (int n = 0; n < kTries && fd_ < 0; ++n) {
    char letters[kRandomLetters];
    name_source(letters, kRandomLetters);
    candidate = prefix + std::string(letters, kRandomLetters) + ".tmp";
    fd_ = create_temporary(candidate, &error);
    if (fd_ < 0 && error != EEXIST)
      break;
  }
  if (fd_ < 0) {
    temporary_created("");
    if (error == EEXIST) {
      *err = "cannot create the temporary " + quoted_name(candidate.c_str()) + " for " +
             quoted_name(name_.c_str()) + ": " + strerror(error);
      return false;
    }
    return error == EACCES || error == EPERM || error == EROFS ? folder_refused(error, err)
                                                               : fail(error, err);
  }
  // Moved, not copied: nothing may fail once the file exists.
  temporary_ = std::move(candidate);
  temporary_created(temporary_);
  return true;
}

void set_temporary_name_source(temporary_name_source source) {
  name_source = source ? source : random_letters;
}

// The user may write the file, or it does not exist yet: what refuses is the
// folder, which the error names, as a file renamed over the target must be
// made there.
bool output_file::folder_refused(int error, std::string* err) {
  *err = "cannot create a file in folder ";
  *err += quoted_name(folder_of(target_.path).c_str());
  *err += " (where the new ";
  *err += quoted_name(name_.c_str());
  *err += " is made first; the folder must be writable): ";
  *err += strerror(error);
  return false;
}

namespace {

// Writeback is started a slice at a time while the file is written, so the
// disk works during the copy rather than all of it in the final flush.
constexpr uint64_t kWritebackSlice = 8 << 20;

}  // namespace

bool output_file::write(const void* data, size_t count, std::string* err) {
  int error = 0;
  if (!write_fully(fd_, data, count, &error))
    return fail(error, err);
  written_ += count;
  if (written_ - handed_off_ >= kWritebackSlice) {
    start_writeback(fd_, handed_off_, written_ - handed_off_);
    handed_off_ = written_;
  }
  return true;
}

bool output_file::write_at(uint64_t offset, const void* data, size_t count, std::string* err) {
  int error = 0;
  return write_fully_at(fd_, offset, data, count, &error) || fail(error, err);
}

bool output_file::finish(std::string* err) {
  int error = 0;
  bool finished = finish_temporary(fd_, target_, &error);
  fd_ = -1;
  return finished || fail(error, err);
}

// The target was looked at when the run began; what can have come since (a
// large image, a slow pipe) is looked at again, with the temporary in
// place.
bool output_file::replaceable(std::string* err) {
  std::string reason;
  if (can_replace(target_, temporary_, &reason))
    return true;
  *err = "cannot replace " + quoted_name(name_.c_str()) + ": " + reason;
  discard();
  return false;
}

bool output_file::commit(std::string* err) {
  hold_signals();
  std::string reason;
  if (!replace_file(temporary_, target_.path, &reason)) {
    *err = "cannot replace " + quoted_name(name_.c_str()) + ": " + reason;
    discard();
    return false;
  }
  temporary_gone();
  temporary_.clear();
  in_place_ = true;
  if (!sync_directory_of(target_.path, &reason)) {
    *err = "the new " + quoted_name(name_.c_str()) + " is in place but may not be on disk yet: " + reason;
    return false;
  }
  return true;
}

void output_file::discard() {
  if (fd_ >= 0) {
    close_temporary(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    remove_temporary(temporary_);
    temporary_gone();
    temporary_.clear();
  }
}

}  // namespace ovpack
