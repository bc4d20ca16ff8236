// The three value conversions against plain references written here from
// their rules, not from the code under test. The first input byte picks the
// width of the text field; the rest, up to a NUL byte, is the value.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "cli/option_values.h"
#include "fuzz_support.h"

using namespace ovpack;

namespace {

bool is_c_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Decimal after white space and one sign; the value modulo 256 at every
// step, which is its low 8 bits however many digits it has.
uint8_t reference_small_number(const char* p) {
  while (is_c_space(*p))
    ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+')
    ++p;
  unsigned value = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    value = (value * 10 + static_cast<unsigned>(*p - '0')) % 256;
  return static_cast<uint8_t>(negative ? (256 - value) % 256 : value);
}

// The C library reads the base prefix and the digits; the 32-bit rules are
// applied on top. strtoull would also take white space or a second sign
// after the sign, which the option syntax does not, hence the digit check.
uint32_t reference_number(const char* p) {
  while (is_c_space(*p))
    ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+')
    ++p;
  if (*p < '0' || *p > '9')
    return 0;
  errno = 0;
  unsigned long long value = strtoull(p, nullptr, 0);
  if (errno == ERANGE || value > 0xFFFFFFFFull)
    return 0xFFFFFFFF;
  uint32_t low = static_cast<uint32_t>(value);
  return negative ? 0u - low : low;
}

void reference_copy_text(unsigned char* field, size_t width, const char* text) {
  bool ended = false;
  for (size_t i = 0; i < width; ++i) {
    if (!ended && text[i] == '\0')
      ended = true;
    field[i] = ended ? 0 : static_cast<unsigned char>(text[i]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  size_t width = data[0] % 48;
  const char* rest = reinterpret_cast<const char*>(data + 1);
  size_t length = strnlen(rest, size - 1);
  // Exact-size copies, so ASan sees any access past the value or the field.
  std::unique_ptr<char[]> text(new char[length + 1]);
  memcpy(text.get(), rest, length);
  text[length] = '\0';

  uint8_t small = small_number(text.get());
  if (small != reference_small_number(text.get()))
    fuzz_failure("small_number(\"%s\") = %u, expected %u", text.get(), small,
                 reference_small_number(text.get()));
  uint32_t value = number(text.get());
  if (value != reference_number(text.get()))
    fuzz_failure("number(\"%s\") = 0x%08x, expected 0x%08x", text.get(), value, reference_number(text.get()));

  std::unique_ptr<unsigned char[]> field(new unsigned char[width]);
  std::unique_ptr<unsigned char[]> expected(new unsigned char[width]);
  memset(field.get(), 0xA5, width);
  copy_text(field.get(), width, text.get());
  reference_copy_text(expected.get(), width, text.get());
  if (memcmp(field.get(), expected.get(), width) != 0)
    fuzz_failure("copy_text of \"%s\" into %zu bytes differs", text.get(), width);
  return 0;
}
