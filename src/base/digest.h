// The digests that identify a data file and its image in traceability
// records: SHA-256 and the CRC-32 of zlib (and of Ethernet, PNG and zip).
// Both come from libgcrypt, which is set up the first time a digest is
// made, so a run that makes none pays nothing for it; a run that will make
// one sets it up first with start_digest_library.
#ifndef OVPACK_BASE_DIGEST_H_
#define OVPACK_BASE_DIGEST_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ovpack {

using sha256_value = std::array<unsigned char, 32>;

// Sets the digest library up, as the first digest otherwise does, and
// says what kept it from starting: the library ends the process where it
// cannot start, with neither an error line nor a chance to remove a
// temporary. A run that makes digests calls it before it makes any
// temporary. False with *err, the error line, when the library would not
// start; calling it again answers the same.
bool start_digest_library(std::string* err);

// A running digest of bytes given in order: SHA-256, and, when asked for,
// CRC-32 of the same bytes in the same pass. Throws std::bad_alloc when the
// library cannot allocate its state.
class digest {
 public:
  explicit digest(bool with_crc32 = false);
  ~digest();
  digest(const digest&) = delete;
  digest& operator=(const digest&) = delete;

  void add(const void* data, size_t size);

  // The digests of everything added so far; adding may go on after.
  sha256_value sha256() const;
  uint32_t crc32() const;  // 0 unless made with_crc32

 private:
  void* handle_;
};

// The 64 lower-case hex digits of a SHA-256, as sha256sum prints them.
std::string sha256_text(const sha256_value& value);

}  // namespace ovpack

#endif  // OVPACK_BASE_DIGEST_H_
