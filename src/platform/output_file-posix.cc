#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "base/quoting.h"
#include "platform/output_file_system.h"

namespace ovpack {

namespace {

// As many links as the kernel follows in one path lookup.
constexpr int kMaxLinks = 40;

// The directory part of a path, with its slash; empty for a bare name.
std::string directory_part(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

target_kind kind_of(mode_t mode) {
  if (S_ISREG(mode))
    return target_kind::file;
  if (S_ISCHR(mode))
    return target_kind::character_device;
  if (S_ISBLK(mode))
    return target_kind::block_device;
  if (S_ISFIFO(mode))
    return target_kind::fifo;
  if (S_ISSOCK(mode))
    return target_kind::socket;
  return target_kind::device;
}

bool continues_a_character(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The kernel's fs.protected_symlinks rule, which an open through the link
// would meet and the run's own reading of the link would pass by: in a
// sticky world-writable folder only a link of the user or of the folder's
// owner is followed.
bool planted_link(const std::string& link, const struct stat& st) {
  struct stat folder;
  if (stat(folder_of(link).c_str(), &folder) != 0)
    return false;
  const mode_t shared = S_ISVTX | S_IWOTH;
  return (folder.st_mode & shared) == shared && st.st_uid != geteuid() && st.st_uid != folder.st_uid;
}

}  // namespace

bool resolve_target(const std::string& name, resolved_target* target, int* error) {
  std::string path = name;
  struct stat st;
  for (int links = 0;; ++links) {
    if (lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) {
        *error = errno;
        return false;
      }
      // Nothing there, or a dangling link: the new file is made there, with
      // the permissions a plain create would give it.
      mode_t mask = umask(0);
      umask(mask);
      *target = {path, false, 0666 & ~static_cast<unsigned>(mask), -1, -1, target_kind::file, ""};
      return true;
    }
    if (!S_ISLNK(st.st_mode))
      break;
    if (planted_link(path, st)) {
      *error = kLinkOfAnotherUser;
      return false;
    }
    if (links == kMaxLinks) {
      *error = ELOOP;
      return false;
    }
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<size_t>(n) >= link.size()) {
      *error = n < 0 ? errno : ENAMETOOLONG;
      return false;
    }
    link.resize(static_cast<size_t>(n));
    path = link[0] == '/' ? link : directory_part(path) + link;
  }
  if (S_ISDIR(st.st_mode)) {
    *error = EISDIR;
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *target = {path, true, 0, -1, -1, kind_of(st.st_mode), ""};
    return true;
  }
  // The rename would replace a file that a plain overwrite may not touch.
  if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
    *error = errno;
    return false;
  }
  *target = {path,
             true,
             static_cast<unsigned>(st.st_mode & 07777),
             static_cast<long>(st.st_uid),
             static_cast<long>(st.st_gid),
             target_kind::file,
             ""};
  return true;
}

std::string folder_of(const std::string& path) {
  std::string folder = directory_part(path);
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  return folder.empty() ? std::string(1, '.') : folder;
}

std::string temporary_stem(const std::string& path, size_t reserved) {
  size_t start = directory_part(path).size();
  long limit = pathconf(folder_of(path).c_str(), _PC_NAME_MAX);
  size_t room = limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
  if (path.size() - start + reserved <= room)
    return path;
  size_t cut = start + (room > reserved ? room - reserved : 0);
  // A UTF-8 character has at most three bytes after its first; a longer run
  // of such bytes is no UTF-8, and any cut in it as good as another.
  for (int back = 0; back < 3 && cut > start && continues_a_character(path[cut]); ++back)
    --cut;
  return path.substr(0, cut);
}

// stat follows the links, /proc/self/fd/1 to the pipe itself. A stream the
// caller closed (>&-) may since be a file the run opened to read, which is
// no stream.
int standard_stream_named(const std::string& name) {
  struct stat named;
  if (stat(name.c_str(), &named) != 0 || S_ISCHR(named.st_mode) || S_ISBLK(named.st_mode))
    return 0;
  for (int fd : {1, 2}) {
    struct stat stream;
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && fstat(fd, &stream) == 0 &&
        stream.st_dev == named.st_dev && stream.st_ino == named.st_ino)
      return fd;
  }
  return 0;
}

namespace {

bool read_random(unsigned char* bytes, size_t count) {
  if (getrandom(bytes, count, GRND_NONBLOCK) == static_cast<ssize_t>(count))
    return true;
  int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  bool ok = read(fd, bytes, count) == static_cast<ssize_t>(count);
  close(fd);
  return ok;
}

}  // namespace

void random_letters(char* letters, size_t count) {
  static const char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  unsigned char bytes[64] = {};
  count = count < sizeof bytes ? count : sizeof bytes;
  // Without a random source (no getrandom, no /dev/urandom in a chroot) the
  // clock still varies the names; O_EXCL keeps any guess harmless.
  if (!read_random(bytes, count)) {
    static unsigned long long calls = 0;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long long mix =
        (static_cast<unsigned long long>(now.tv_sec) * 1000000000ULL + now.tv_nsec + ++calls) *
        0x9E3779B97F4A7C15ULL;
    for (size_t i = 0; i < count; ++i, mix = mix * 6364136223846793005ULL + 1442695040888963407ULL)
      bytes[i] = static_cast<unsigned char>(mix >> 56);
  }
  for (size_t i = 0; i < count; ++i)
    letters[i] = kLetters[bytes[i] % (sizeof kLetters - 1)];
}

int create_temporary(const std::string& path, int* error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0)
    *error = errno;
  return fd;
}

bool write_fully(int fd, const void* data, size_t count, int* error) {
  const char* p = static_cast<const char*>(data);
  while (count > 0) {
    ssize_t n = ::write(fd, p, count);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      *error = n < 0 ? errno : EIO;
      return false;
    }
    p += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool write_fully_at(int fd, uint64_t offset, const void* data, size_t count, int* error) {
  const char* p = static_cast<const char*>(data);
  while (count > 0) {
    ssize_t n = pwrite(fd, p, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      *error = n < 0 ? errno : EIO;
      return false;
    }
    p += n;
    offset += static_cast<uint64_t>(n);
    count -= static_cast<size_t>(n);
  }
  return true;
}

void start_writeback(int fd, uint64_t offset, uint64_t count) {
#ifdef SYNC_FILE_RANGE_WRITE
  sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(count), SYNC_FILE_RANGE_WRITE);
#else
  (void)fd, (void)offset, (void)count;
#endif
}

bool finish_temporary(int fd, const resolved_target& target, int* error) {
  // Only the owner (root, or a member of the group for the group) may give
  // the file back its owner and group; anyone else gets a file of their own,
  // as with any new file. The owner comes first: changing it clears the
  // set-user-ID and set-group-ID bits that the mode then sets again.
  mode_t mode = static_cast<mode_t>(target.mode);
  if (target.exists) {
    if (fchown(fd, static_cast<uid_t>(target.owner), static_cast<gid_t>(target.group)) != 0)
      fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(target.group));
    // A set-ID bit of an owner or group that the new file does not have
    // would lend the user's own rights to whoever runs it: dropped, as cp -p
    // drops it.
    struct stat st;
    bool known = fstat(fd, &st) == 0;
    if (!known || static_cast<long>(st.st_uid) != target.owner)
      mode &= ~static_cast<mode_t>(S_ISUID);
    if (!known || static_cast<long>(st.st_gid) != target.group)
      mode &= ~static_cast<mode_t>(S_ISGID);
  }
  bool ok = fchmod(fd, mode) == 0 && fsync(fd) == 0;
  if (!ok)
    *error = errno;
  // The close can report a failed write of its own (NFS, quotas).
  if (close(fd) != 0 && ok) {
    *error = errno;
    ok = false;
  }
  return ok;
}

void close_temporary(int fd) {
  close(fd);
}

void remove_temporary(const std::string& path) {
  unlink(path.c_str());
}

// The rename's own refusals that can be seen without trying it: a target
// that has become a directory, a folder that no longer takes a new name, a
// target mounted on its own (a bind mount, EBUSY or EXDEV), and a sticky
// folder (/tmp) where only the file's owner may replace it.
bool can_replace(const resolved_target& target, const std::string& temporary, std::string* reason) {
  const std::string folder = folder_of(target.path);
  struct stat file;
  struct stat made;
  struct stat in;
  bool exists = lstat(target.path.c_str(), &file) == 0;
  if (exists && S_ISDIR(file.st_mode)) {
    *reason = strerror(EISDIR);
    return false;
  }
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    // Taken before the message is built, whose calls may set errno.
    int error = errno;
    *reason = "its folder " + quoted_name(folder.c_str()) + " no longer takes a new file: " + strerror(error);
    return false;
  }
  if (!exists || stat(temporary.c_str(), &made) != 0 || stat(folder.c_str(), &in) != 0)
    return true;
  if (file.st_dev != made.st_dev) {
    *reason = "it is mounted on its own, and no file can be renamed over a mount point";
    return false;
  }
  uid_t user = geteuid();
  if ((in.st_mode & S_ISVTX) != 0 && user != 0 && file.st_uid != user && in.st_uid != user) {
    *reason = "its folder " + quoted_name(folder.c_str()) +
              " is sticky, where only the file's owner may replace it: " + strerror(EPERM);
    return false;
  }
  return true;
}

bool replace_file(const std::string& from, const std::string& to, std::string* reason) {
  if (rename(from.c_str(), to.c_str()) == 0)
    return true;
  *reason = strerror(errno);
  return false;
}

bool sync_directory_of(const std::string& path, std::string* reason) {
  std::string part = directory_part(path);
  const std::string directory = part.empty() ? std::string(1, '.') : part;
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *reason = "cannot open directory '" + directory + "': " + strerror(errno);
    return false;
  }
  bool ok = fsync(fd) == 0;
  if (!ok)
    *reason = "cannot flush directory '" + directory + "': " + strerror(errno);
  close(fd);
  return ok;
}

int current_pid() {
  return static_cast<int>(getpid());
}

}  // namespace ovpack
