// The ELF file's records as they lie on disk, for the ELF image reader:
// fields as bytes, since the file's byte order is known only at run time
// and every field is read through elf_field().
#ifndef OVPACK_IMAGE_ELF_ELF_RECORDS_H_
#define OVPACK_IMAGE_ELF_ELF_RECORDS_H_

#include <cstddef>
#include <cstdint>

namespace ovpack {

// The same 16 bytes open both header forms and are single-byte fields, so they can be read before
// the class and byte order are known.
struct elf_ident {
  unsigned char magic[4];
  unsigned char file_class;  // 1: 32-bit, 2: 64-bit
  unsigned char data;        // 1: little-endian, 2: big-endian
  unsigned char rest[10];
};
static_assert(sizeof(elf_ident) == 16);

struct elf32_header {
  elf_ident ident;
  unsigned char type[2], machine[2], version[4], entry[4], phoff[4], shoff[4], flags[4];
  unsigned char ehsize[2], phentsize[2], phnum[2], shentsize[2], shnum[2], shstrndx[2];
};
static_assert(sizeof(elf32_header) == 52);

struct elf64_header {
  elf_ident ident;
  unsigned char type[2], machine[2], version[4], entry[8], phoff[8], shoff[8], flags[4];
  unsigned char ehsize[2], phentsize[2], phnum[2], shentsize[2], shnum[2], shstrndx[2];
};
static_assert(sizeof(elf64_header) == 64);

struct elf32_program_header {
  unsigned char type[4], offset[4], vaddr[4], paddr[4], filesz[4], memsz[4], flags[4], align[4];
};
static_assert(sizeof(elf32_program_header) == 32);

// Not the 32-bit record with wider fields: flags moves up to second place, so the two forms cannot
// share one field order.
struct elf64_program_header {
  unsigned char type[4], flags[4], offset[8], vaddr[8], paddr[8], filesz[8], memsz[8], align[8];
};
static_assert(sizeof(elf64_program_header) == 56);

struct elf32_section_header {
  unsigned char name[4], type[4], flags[4], addr[4], offset[4], size[4], link[4], info[4], addralign[4],
      entsize[4];
};
static_assert(sizeof(elf32_section_header) == 40);

struct elf64_section_header {
  unsigned char name[4], type[4], flags[8], addr[8], offset[8], size[8], link[4], info[4], addralign[8],
      entsize[8];
};
static_assert(sizeof(elf64_section_header) == 64);

// Arrays of bytes align to 1, so nothing is inserted between fields and a record can lie at any
// file offset.
static_assert(alignof(elf64_header) == 1 && alignof(elf64_section_header) == 1, "records have no padding");

constexpr unsigned kRelocatable = 1;
constexpr unsigned kExecutable = 2;
constexpr unsigned kShared = 3;
constexpr unsigned kLoad = 1;
constexpr unsigned kTls = 7;
constexpr unsigned kNoBits = 8;
constexpr uint64_t kAllocated = 0x2;
constexpr uint64_t kThreadLocal = 0x400;
constexpr unsigned kExtendedIndex = 0xFFFF;
// The cast comes before the shift, since shifting a 32-bit int by 32 is undefined.
constexpr uint64_t k4GiB = uint64_t{1} << 32;

// N comes from the array, so one call form reads fields of 2, 4 or 8 bytes. The loop goes from the
// most significant byte down: big-endian {0x12, 0x34} and little-endian {0x34, 0x12} both give
// 0x12 << 8 | 0x34 = 0x1234. Each byte is widened before the shift, which reaches 56 bits for N =
// 8.
template <size_t N>
uint64_t elf_field(const unsigned char (&bytes)[N], bool big) {
  uint64_t value = 0;
  for (size_t i = 0; i < N; ++i)
    value |= static_cast<uint64_t>(bytes[big ? i : N - 1 - i]) << (8 * (N - 1 - i));
  return value;
}

}  // namespace ovpack

#endif  // OVPACK_IMAGE_ELF_ELF_RECORDS_H_
