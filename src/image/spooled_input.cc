#include "image/spooled_input.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "base/quoting.h"
#include "image/block_list.h"
#include "platform/file_seek.h"
#include "platform/input_file.h"
#include "platform/spool_file.h"

namespace ovpack {

namespace {

// Large blocks: reading /dev/zero up to the bound is 4 GiB of copying, in
// 4,096 reads and writes of this size.
constexpr size_t kCopySize = 1024 * 1024;

std::string write_error(const char* name, int error) {
  return "cannot copy image " + quoted_name(name) + " from its pipe to a temporary file: " + strerror(error);
}

// The error line for an input that goes on past limit bytes.
std::string too_long_error(const char* name, uint64_t limit, const uint32_t* raw_address) {
  if (raw_address)
    return "image " + quoted_name(name) + " at " + address_text(*raw_address) +
           " reaches past 4 GiB: more than " + std::to_string(limit) +
           " bytes came from its pipe or device (give it as a regular file of its size)";
  return "image " + quoted_name(name) + " from a pipe or device is larger than 4 GiB (" +
         std::to_string(limit) + " bytes), the most that is read of one (give it as a regular file)";
}

// Copies what follows head in from to spool, *copied counting every byte.
// False with *err on a read error, a write error or past limit.
bool copy_rest(FILE* from, FILE* spool, const char* name, uint64_t limit, const uint32_t* raw_address,
               piped_input* piped, uint64_t* copied, std::string* err) {
  std::unique_ptr<char[]> buffer(new char[kCopySize]);
  for (;;) {
    size_t n = fread(buffer.get(), 1, kCopySize, from);
    if (n == 0) {
      if (!ferror(from))
        return true;
      *err = read_error("image", name, errno);
      return false;
    }
    if (n > limit - *copied) {
      *err = too_long_error(name, limit, raw_address);
      return false;
    }
    if (fwrite(buffer.get(), 1, n, spool) != n) {
      *err = write_error(name, errno);
      return false;
    }
    if (piped)
      piped->add(buffer.get(), n);
    *copied += n;
  }
}

}  // namespace

FILE* spool_stream(FILE* from, const std::string& head, const char* name, const std::string& directory,
                   std::string* err, piped_input* piped, const uint32_t* raw_address) {
  const uint64_t limit = raw_address ? (uint64_t{1} << 32) - *raw_address : kMaxSpoolSize;
  FILE* spool = create_spool_file(directory, err);
  if (!spool) {
    fclose(from);
    return nullptr;
  }
  uint64_t copied = head.size();
  bool ok = copied <= limit;
  if (!ok)
    *err = too_long_error(name, limit, raw_address);
  if (ok && fwrite(head.data(), 1, head.size(), spool) != head.size()) {
    *err = write_error(name, errno);
    ok = false;
  }
  if (ok && piped)
    piped->add(head.data(), head.size());
  ok = ok && copy_rest(from, spool, name, limit, raw_address, piped, &copied, err);
  fclose(from);
  if (ok && (fflush(spool) != 0 || !seek_file(spool, 0))) {
    *err = write_error(name, errno);
    ok = false;
  }
  if (!ok) {
    fclose(spool);
    return nullptr;
  }
  return spool;
}

}  // namespace ovpack
