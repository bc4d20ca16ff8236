#include "image/spooled_input.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "base/quoting.h"
#include "platform/file_seek.h"
#include "platform/input_file.h"
#include "platform/spool_file.h"

namespace ovpack {

namespace {

constexpr size_t kCopySize = 64 * 1024;

std::string write_error(const char* name, int error) {
  return "cannot copy image " + quoted_name(name) + " from its pipe to a temporary file: " + strerror(error);
}

}  // namespace

FILE* spool_stream(FILE* from, const std::string& head, const char* name, const std::string& directory,
                   std::string* err, piped_input* piped) {
  FILE* spool = create_spool_file(directory, err);
  if (!spool) {
    fclose(from);
    return nullptr;
  }
  bool ok = fwrite(head.data(), 1, head.size(), spool) == head.size();
  // Taken at the write: the digest of the pipe's bytes may set errno.
  int error = errno;
  if (piped)
    piped->add(head.data(), head.size());
  std::unique_ptr<char[]> buffer(new char[kCopySize]);
  while (ok) {
    size_t n = fread(buffer.get(), 1, kCopySize, from);
    if (n == 0) {
      if (ferror(from)) {
        *err = read_error("image", name, errno);
        fclose(from);
        fclose(spool);
        return nullptr;
      }
      break;
    }
    ok = fwrite(buffer.get(), 1, n, spool) == n;
    error = errno;
    if (piped)
      piped->add(buffer.get(), n);
  }
  fclose(from);
  if (ok) {
    ok = fflush(spool) == 0 && seek_file(spool, 0);
    error = errno;
  }
  if (!ok) {
    *err = write_error(name, error);
    fclose(spool);
    return nullptr;
  }
  return spool;
}

}  // namespace ovpack
