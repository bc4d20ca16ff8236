/*
 * Words the error lines and hashes a file block by block, on a stream that open_input supplies and
 * digest_regular_file closes on each path.
 */
#include "platform/input_file.h"

#include <cerrno>
#include <cstring>

#include "base/io_buffer.h"
#include "base/quoting.h"

namespace ovpack {

std::string open_error(const char* what, const char* name, const std::string& reason) {
  return std::string("cannot open ") + what + " " + quoted_name(name) + ": " + reason;
}

FILE* with_buffering(FILE* file, input_buffering buffering) {
  if (buffering == input_buffering::none)
    setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

std::string read_error(const char* what, const char* name, int error) {
  return std::string("cannot read ") + what + " " + quoted_name(name) + ": " + strerror(error);
}

bool digest_regular_file(const char* what, const char* name, uint64_t* size, sha256_value* sha256,
                         std::string* err) {
  FILE* file = open_input(what, name, input_buffering::none, err);
  if (!file)
    return false;
  file_identity identity;
  // Both cases leave *err as it was; only a failed open or read fills it.
  if (!identify_file(file, &identity) || !identity.regular) {
    fclose(file);
    return false;
  }
  io_buffer buffer;
  digest hash;
  uint64_t total = 0;
  for (;;) {
    size_t n = fread(buffer.data(), 1, io_buffer::kSize, file);
    hash.add(buffer.data(), n);
    total += n;
    // A short count means the end or an error, which ferror tells apart; a file of exactly kSize
    // bytes takes a second pass that adds 0 bytes.
    if (n < io_buffer::kSize)
      break;
  }
  bool ok = ferror(file) == 0;
  if (!ok)
    *err = read_error(what, name, errno);
  // Closed after errno is used, since fclose may change it.
  fclose(file);
  *size = total;
  *sha256 = hash.sha256();
  return ok;
}

}  // namespace ovpack
