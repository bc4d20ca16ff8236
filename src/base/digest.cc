#include "base/digest.h"

#include <gcrypt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/quoting.h"

namespace ovpack {

namespace {

// The first libgcrypt that is thread-safe by itself: older ones wanted
// thread callbacks from the program before any other call.
constexpr char kMinimumVersion[] = "1.6.0";

// A failure other than memory is a library built without SHA-256 or
// CRC-32, which no caller could do anything about.
void check(gcry_error_t error, const char* what) {
  if (error == 0)
    return;
  if (gcry_err_code(error) == GPG_ERR_ENOMEM)
    throw std::bad_alloc();
  fprintf(stderr, "ovpack: libgcrypt cannot %s: %s\n", what, gcry_strerror(error));
  std::abort();
}

// libgcrypt's set-up opens the kernel's FIPS switch and aborts the
// process when that open fails for any reason but the file's absence or a
// refusal: at a low `ulimit -n` (EMFILE), out of memory for the stream,
// with no error line and a temporary left behind. Opened and closed here
// first, by the same rule (strace, injecting each error into that open,
// shows which ones abort), it tells whether the set-up would abort while
// the run can still say so.
constexpr char kFipsSwitch[] = "/proc/sys/crypto/fips_enabled";

std::string way_out(int error) {
  switch (error) {
    case EMFILE:
      return "allow the process more open files";
    case ENFILE:
      return "the system has too many files open: end some programs";
    case ENOMEM:
      return "free some memory";
    default:
      return "make " + quoted_name(kFipsSwitch) + " readable";
  }
}

std::string fips_switch_failure() {
  FILE* file = fopen(kFipsSwitch, "r");
  if (file) {
    fclose(file);
    return "";
  }
  int error = errno;
  if (error == ENOENT || error == EACCES)
    return "";
  return "cannot start the digest library: it cannot open " + quoted_name(kFipsSwitch) + ": " +
         strerror(error) + " (" + way_out(error) + ")";
}

// gcry_check_version is also what initialises the library, so a run that
// makes no digest never calls it: the set-up costs some 17,000
// instructions, three file look-ups (the FIPS switches and the processor
// feature deny list) and about 0.1 ms here. A function-local static is
// initialised once even when two threads make their first digests
// together. Empty when the library is ready, else the error line.
const std::string& library_failure() {
  static const std::string failure = []() -> std::string {
    std::string fips = fips_switch_failure();
    if (!fips.empty())
      return fips;
    if (!gcry_check_version(kMinimumVersion))
      return std::string("libgcrypt ") + gcry_check_version(nullptr) + " is older than " + kMinimumVersion +
             " (install libgcrypt " + kMinimumVersion + " or later)";
    // A digest of a firmware image keeps no secret: without secure memory
    // the library neither locks pages nor warns that it could not.
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    return "";
  }();
  return failure;
}

// A digest made without start_digest_library first has no way to report.
void set_up_library() {
  const std::string& failure = library_failure();
  if (failure.empty())
    return;
  fprintf(stderr, "ovpack: %s\n", failure.c_str());
  std::abort();
}

gcry_md_hd_t as_handle(void* handle) {
  return static_cast<gcry_md_hd_t>(handle);
}

// Reading a value finalises the handle it is read from, after which it
// takes no more bytes: the values are read from a copy.
class snapshot {
 public:
  explicit snapshot(void* handle) { check(gcry_md_copy(&copy_, as_handle(handle)), "copy a digest"); }
  ~snapshot() { gcry_md_close(copy_); }
  snapshot(const snapshot&) = delete;
  snapshot& operator=(const snapshot&) = delete;

  const unsigned char* read(int algorithm) const { return gcry_md_read(copy_, algorithm); }

 private:
  gcry_md_hd_t copy_ = nullptr;
};

}  // namespace

bool start_digest_library(std::string* err) {
  const std::string& failure = library_failure();
  if (failure.empty())
    return true;
  *err = failure;
  return false;
}

digest::digest(bool with_crc32) {
  set_up_library();
  gcry_md_hd_t handle = nullptr;
  check(gcry_md_open(&handle, GCRY_MD_SHA256, 0), "make a SHA-256 digest");
  if (with_crc32) {
    gcry_error_t error = gcry_md_enable(handle, GCRY_MD_CRC32);
    if (error != 0)
      gcry_md_close(handle);
    check(error, "make a CRC-32");
  }
  handle_ = handle;
}

digest::~digest() {
  gcry_md_close(as_handle(handle_));
}

void digest::add(const void* data, size_t size) {
  gcry_md_write(as_handle(handle_), data, size);
}

sha256_value digest::sha256() const {
  sha256_value value;
  std::memcpy(value.data(), snapshot(handle_).read(GCRY_MD_SHA256), value.size());
  return value;
}

uint32_t digest::crc32() const {
  if (!gcry_md_is_enabled(as_handle(handle_), GCRY_MD_CRC32))
    return 0;
  // libgcrypt gives the CRC's bytes most significant first.
  snapshot copy(handle_);
  const unsigned char* bytes = copy.read(GCRY_MD_CRC32);
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

std::string sha256_text(const sha256_value& value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * value.size());
  for (unsigned char byte : value) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xf];
  }
  return text;
}

}  // namespace ovpack
