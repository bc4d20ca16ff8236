// ELF files described in a few lines and laid out here, for the ELF reader's
// tests: shapes no linker makes on request (no section headers, extended
// section numbering, tables past the end of the file, odd entry sizes)
// written field by field from the ELF format's own layout, not from the reader.
//
// Layout, unless a field says otherwise: the ELF header, the program header
// table right after it, the section name table ".shstrtab" after that, the
// section header table (null section 0, the given sections, ".shstrtab"
// last) 8-aligned after the names, and the contents at the offsets the
// sections and segments give. Every byte that no table or header holds is
// pattern_bytes(), so the bytes of a section are the file's bytes at its
// offset.
#ifndef OVPACK_TESTS_IMAGE_ELF_BUILDER_H_
#define OVPACK_TESTS_IMAGE_ELF_BUILDER_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "image/elf/elf_image.h"
#include "image_test_support.h"

constexpr uint32_t kPtLoad = 1, kPtNote = 4, kPtTls = 7;
constexpr uint32_t kShtProgbits = 1, kShtStrtab = 3, kShtNobits = 8;
constexpr uint64_t kShfWrite = 0x1, kShfAlloc = 0x2, kShfExec = 0x4, kShfTls = 0x400;
constexpr uint16_t kEmArm = 40, kEmX86_64 = 62, kEmAvr = 83;

struct elf_segment {
  uint32_t type = kPtLoad;
  uint64_t offset = 0, vaddr = 0, paddr = 0, filesz = 0, memsz = 0;
};

struct elf_section {
  std::string name;
  uint32_t type = kShtProgbits;
  uint64_t flags = kShfAlloc;
  uint64_t addr = 0, offset = 0, size = 0;
};

struct elf_file {
  unsigned elf_class = 1;  // 1: ELF32, 2: ELF64
  bool big = false;
  uint16_t type = 2;  // ET_EXEC
  uint16_t machine = kEmArm;
  std::vector<elf_segment> segments{};
  std::vector<elf_section> sections{};  // sections 1.. ; ".shstrtab" follows them
  bool section_table = false;           // true: the section table and ".shstrtab" are written
  uint32_t names_type = kShtStrtab;     // of ".shstrtab"
  // e_shnum 0 and e_shstrndx SHN_XINDEX, the count in section 0's sh_size
  // and the name table's index in its sh_link.
  bool extended_numbering = false;
  // Placement and the header's values where they are not the layout's.
  std::optional<uint64_t> phoff{}, shoff{}, names_offset{};
  std::optional<uint64_t> phentsize{}, phnum{}, shentsize{}, shnum{}, shstrndx{};
  std::optional<uint64_t> section0_size{}, section0_link{};
  std::optional<uint64_t> file_size{};                      // cut or padded to this many bytes
  std::vector<std::pair<uint64_t, std::string>> patches{};  // bytes put last, at offsets
  unsigned seed = 1;
};

// Writes value into bytes at offset in n bytes of the file's byte order,
// none past the end of bytes.
inline void put_field(std::string* bytes, uint64_t offset, uint64_t value, unsigned n, bool big) {
  for (unsigned i = 0; i < n; ++i) {
    uint64_t at = offset + (big ? n - 1 - i : i);
    if (at < bytes->size())
      (*bytes)[at] = static_cast<char>(value >> (8 * i));
  }
}

inline std::string build_elf(const elf_file& f) {
  const bool wide = f.elf_class == 2;
  const unsigned word = wide ? 8 : 4;
  const uint64_t ehsize = wide ? 64 : 52;
  const uint64_t phentsize = f.phentsize.value_or(wide ? 56 : 32);
  const uint64_t shentsize = f.shentsize.value_or(wide ? 64 : 40);
  const uint64_t phoff = f.phoff.value_or(f.segments.empty() ? 0 : ehsize);
  const uint64_t tables_start = f.segments.empty() ? ehsize : phoff + f.segments.size() * phentsize;

  std::string names(1, '\0');
  std::vector<uint64_t> name_offsets;
  for (const elf_section& s : f.sections) {
    name_offsets.push_back(names.size());
    names += s.name + '\0';
  }
  const uint64_t names_name = names.size();
  names += std::string(".shstrtab") + '\0';
  const uint64_t names_offset = f.names_offset.value_or(tables_start);
  const uint64_t count = f.sections.size() + 2;
  const uint64_t shoff = !f.section_table ? 0 : f.shoff.value_or((names_offset + names.size() + 7) & ~7ull);

  uint64_t end = f.segments.empty() ? ehsize : phoff + f.segments.size() * phentsize;
  if (f.section_table)
    end = std::max({end, names_offset + names.size(), shoff + count * shentsize});
  auto overlaps = [](const elf_section& s, uint64_t start, uint64_t size) {
    return s.type != kShtNobits && s.offset < start + size && start < s.offset + s.size;
  };
  for (const elf_section& s : f.sections) {
    if (s.type != kShtNobits)
      end = std::max(end, s.offset + s.size);
    if (f.section_table && (overlaps(s, names_offset, names.size()) || overlaps(s, shoff, count * shentsize)))
      ADD_FAILURE() << "the fixture's section " << s.name << " lies in the section tables";
  }
  for (const elf_segment& p : f.segments)
    end = std::max(end, p.offset + p.filesz);
  std::string bytes = pattern_bytes(std::max(end, f.file_size.value_or(0)), f.seed);

  // The ELF header: e_ident, then the fields in the order of elf32_hdr.
  bytes.replace(
      0, 16,
      std::string("\177ELF") + char(f.elf_class) + char(f.big ? 2 : 1) + '\x01' + std::string(9, '\0'));
  auto put = [&](uint64_t& at, uint64_t value, unsigned n) {
    put_field(&bytes, at, value, n, f.big);
    at += n;
  };
  // An entry at an offset near 2^64 is left out: its fields' offsets wrap.
  auto fits = [&](uint64_t offset, uint64_t size) {
    return offset < bytes.size() && size <= bytes.size() - offset;
  };
  uint64_t at = 16;
  put(at, f.type, 2);
  put(at, f.machine, 2);
  put(at, 1, 4);     // e_version
  put(at, 0, word);  // e_entry
  put(at, f.segments.empty() && !f.phoff ? 0 : phoff, word);
  put(at, shoff, word);
  put(at, 0, 4);  // e_flags
  put(at, ehsize, 2);
  put(at, phentsize, 2);
  put(at, f.phnum.value_or(f.segments.size()), 2);
  put(at, f.section_table ? shentsize : 0, 2);
  put(at, f.shnum.value_or(!f.section_table || f.extended_numbering ? 0 : count), 2);
  put(at, f.shstrndx.value_or(!f.section_table ? 0 : f.extended_numbering ? 0xFFFF : count - 1), 2);

  for (size_t i = 0; i < f.segments.size(); ++i) {
    const elf_segment& p = f.segments[i];
    at = phoff + i * phentsize;
    if (!fits(at, wide ? 56 : 32))
      continue;
    put(at, p.type, 4);
    if (wide)
      put(at, 5, 4);  // p_flags
    put(at, p.offset, word);
    put(at, p.vaddr, word);
    put(at, p.paddr, word);
    put(at, p.filesz, word);
    put(at, p.memsz, word);
    if (!wide)
      put(at, 5, 4);
    put(at, 1, word);  // p_align
  }

  if (f.section_table) {
    bytes.replace(names_offset, names.size(), names);
    std::vector<std::pair<uint64_t, elf_section>> table = {{0, {"", 0, 0, 0, 0, 0}}};
    for (size_t i = 0; i < f.sections.size(); ++i)
      table.push_back({name_offsets[i], f.sections[i]});
    table.push_back({names_name, {".shstrtab", f.names_type, 0, 0, names_offset, names.size()}});
    for (size_t i = 0; i < table.size(); ++i) {
      const auto& [name, s] = table[i];
      uint64_t size = s.size, link = 0;
      if (i == 0) {
        size = f.section0_size.value_or(f.extended_numbering ? count : 0);
        link = f.section0_link.value_or(f.extended_numbering ? count - 1 : 0);
      }
      at = shoff + i * shentsize;
      if (!fits(at, wide ? 64 : 40))
        continue;
      put(at, name, 4);
      put(at, s.type, 4);
      put(at, s.flags, word);
      put(at, s.addr, word);
      put(at, s.offset, word);
      put(at, size, word);
      put(at, link, 4);
      put(at, 0, 4);     // sh_info
      put(at, 1, word);  // sh_addralign
      put(at, 0, word);  // sh_entsize
    }
  }
  for (const auto& [offset, patch] : f.patches)
    bytes.replace(offset, patch.size(), patch);
  if (f.file_size)
    bytes.resize(*f.file_size);
  return bytes;
}

// A block of the image as read_elf indexes it, its bytes read through the
// image's cursor.
struct elf_block {
  uint64_t address;
  std::string bytes;
  std::string place;
  bool operator==(const elf_block&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const elf_block& b) {
  return out << b.place << " at " << hex_text(b.address) << ", " << b.bytes.size() << " bytes";
}

// read_elf on the file opened in mode; false with *err on failure. The
// image's warnings go to *warnings where it is given.
inline bool read_elf_blocks(const std::string& name, std::vector<elf_block>* blocks, std::string* err,
                            const char* mode = "rb", const section_selection& selection = {},
                            std::vector<std::string>* warnings = nullptr) {
  FILE* file = fopen(name.c_str(), mode);
  if (file == nullptr) {
    *err = "cannot open " + name;
    return false;
  }
  std::unique_ptr<indexed_image> image = read_elf(file, name.c_str(), selection, err);
  if (!image)
    return false;
  if (warnings != nullptr)
    *warnings = image->warnings;
  std::unique_ptr<block_cursor> cursor = image->cursor();
  for (const data_block& block : image->blocks) {
    std::string bytes(block.length, '\0');
    if (!cursor->seek(block, 0, err) ||
        !cursor->read(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), err))
      return false;
    blocks->push_back({block.address, bytes, cursor->place()});
  }
  return true;
}

#endif  // OVPACK_TESTS_IMAGE_ELF_BUILDER_H_
