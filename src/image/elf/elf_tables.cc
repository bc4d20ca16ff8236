#include "image/elf/elf_tables.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "base/quoting.h"
#include "base/wording.h"
#include "image/elf/elf_records.h"
#include "image/word_addresses.h"
#include "platform/file_seek.h"

namespace ovpack {

namespace {

template <typename H>
elf_header_fields header_fields(const H& h, bool big) {
  return {static_cast<unsigned>(elf_field(h.type, big)),
          static_cast<unsigned>(elf_field(h.machine, big)),
          elf_field(h.phoff, big),
          elf_field(h.shoff, big),
          static_cast<unsigned>(elf_field(h.ehsize, big)),
          static_cast<unsigned>(elf_field(h.phentsize, big)),
          static_cast<unsigned>(elf_field(h.phnum, big)),
          static_cast<unsigned>(elf_field(h.shentsize, big)),
          static_cast<unsigned>(elf_field(h.shnum, big)),
          static_cast<unsigned>(elf_field(h.shstrndx, big))};
}

template <typename P>
elf_segment_fields segment_fields(const P& p, bool big) {
  return {elf_field(p.type, big),  elf_field(p.offset, big), elf_field(p.vaddr, big),
          elf_field(p.paddr, big), elf_field(p.filesz, big), elf_field(p.memsz, big)};
}

template <typename S>
elf_section_fields section_fields(const S& s, bool big) {
  return {elf_field(s.name, big),   elf_field(s.type, big), elf_field(s.flags, big), elf_field(s.addr, big),
          elf_field(s.offset, big), elf_field(s.size, big), elf_field(s.link, big)};
}

// start + length in hex, at least digits digits: fields near 2^64 give a
// sum that needs a 65th bit, which the text must not lose.
std::string sum_text(uint64_t start, uint64_t length, int digits) {
  uint64_t low = start + length;
  char text[24];
  if (low < start)
    snprintf(text, sizeof text, "0x1%016" PRIx64, low);
  else
    snprintf(text, sizeof text, "0x%0*" PRIx64, digits, low);
  return text;
}

// Machines whose ELF addresses count 16-bit words, not bytes: packed at
// those addresses, the program's bytes would land at half their places.
struct word_machine {
  unsigned machine;
  const char* title;
  const char* way_out;
};
constexpr word_machine kWordMachines[] = {
    {141, "TI C2000", kByteAddressedHex},
    {142, "TI C5500",
     "convert the file to Intel HEX with the toolchain's hex utility (hex55) first and pack that"},
    // XC16's ELF; xc16-bin2hex writes byte addresses, twice the word's.
    {118, "Microchip dsPIC/PIC24", "convert it with xc16-bin2hex and pack the HEX"},
};

bool check_machine(const elf_tables& t, std::string* err) {
  for (const word_machine& m : kWordMachines) {
    if (t.header.machine != m.machine)
      continue;
    *err = t.at(18) + ": ELF machine " + std::to_string(m.machine) + " (" + m.title +
           ") addresses 16-bit words, not bytes: " + m.way_out;
    return false;
  }
  return true;
}

// The ELF header and both tables, in the records of one ELF class.
template <typename H, typename P, typename S>
bool read_tables(elf_tables* t, std::string* err) {
  H h;
  if (!t->read_at(0, &h, sizeof h, "ELF header", err))
    return false;
  elf_header_fields& header = t->header;
  header = header_fields(h, t->big);
  if (header.type == kRelocatable) {
    *err = "image " + quoted_name(t->name) +
           " is a relocatable object (ELF type 1), not a linked program: link it first";
    return false;
  }
  if (header.type != kExecutable && header.type != kShared) {
    *err = t->at(16) + ": ELF type " + std::to_string(header.type) + " is not a linked program (2 or 3)";
    return false;
  }
  if (!check_machine(*t, err))
    return false;
  if (header.phnum > 0 && header.phentsize < sizeof(P)) {
    *err = t->at(sizeof(H) - 10) + ": program header entries of " + std::to_string(header.phentsize) +
           " bytes, fewer than the " + std::to_string(sizeof(P)) + " of a program header";
    return false;
  }
  for (unsigned i = 0; i < header.phnum; ++i) {
    P p;
    uint64_t offset = header.phoff + uint64_t{i} * header.phentsize;
    if (!t->read_at(offset, &p, sizeof p, "program header table", err))
      return false;
    t->segments.push_back(segment_fields(p, t->big));
    t->program_headers_end = offset + header.phentsize;
  }

  uint64_t count = header.shnum;
  uint64_t names = header.shstrndx;
  if (header.shoff == 0)
    return true;
  if (header.shentsize < sizeof(S)) {
    *err = t->at(sizeof(H) - 6) + ": section header entries of " + std::to_string(header.shentsize) +
           " bytes, fewer than the " + std::to_string(sizeof(S)) + " of a section header";
    return false;
  }
  S first;
  if (!t->read_at(header.shoff, &first, sizeof first, "section header table", err))
    return false;
  // Counts that do not fit the file header stand in section 0.
  if (count == 0)
    count = elf_field(first.size, t->big);
  if (names == kExtendedIndex)
    names = elf_field(first.link, t->big);
  if (count > (t->size - header.shoff) / header.shentsize) {
    *err = t->at(header.shoff) + ": the section header table of " + std::to_string(count) +
           " entries runs past the end of the file (" + std::to_string(t->size) + " bytes)";
    return false;
  }
  for (uint64_t i = 0; i < count; ++i) {
    S s;
    uint64_t offset = header.shoff + i * header.shentsize;
    if (!t->read_at(offset, &s, sizeof s, "section header table", err))
      return false;
    t->sections.push_back(section_fields(s, t->big));
    t->section_offsets.push_back(offset);
  }
  header.shstrndx = names < count ? static_cast<unsigned>(names) : 0;
  return true;
}

}  // namespace

std::string elf_tables::at(uint64_t offset) const {
  return "image " + quoted_name(name) + " offset " + hex_number(offset);
}

bool elf_tables::read_at(uint64_t offset, void* data, size_t length, const char* what,
                         std::string* err) const {
  if (offset > size || length > size - offset) {
    *err =
        at(offset) + ": the " + what + " runs past the end of the file (" + std::to_string(size) + " bytes)";
    return false;
  }
  if (!seek_file(file, offset) || fread(data, 1, length, file) != length) {
    *err = ferror(file) ? read_error("image", name, errno) : at(offset) + ": the file is shorter than it was";
    return false;
  }
  return true;
}

std::string elf_tables::section_name(size_t index) const {
  std::string text;
  if (!read_section_name(index, &text))
    return "section " + std::to_string(index);
  if (text.size() > 63)
    text.resize(63);
  return "section " + quoted_name(text.c_str());
}

bool elf_tables::read_section_name(size_t index, std::string* text) const {
  const elf_section_fields& s = sections[index];
  if (header.shstrndx == 0 || header.shstrndx >= sections.size())
    return false;
  const elf_section_fields& table = sections[header.shstrndx];
  if (table.type == kNoBits || s.name >= table.size || table.offset > size ||
      table.size > size - table.offset)
    return false;
  text->clear();
  uint64_t end = s.name + std::min<uint64_t>(table.size - s.name, kLongestSectionName);
  for (uint64_t at = s.name; at < end;) {
    char chunk[256];
    size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof chunk, end - at));
    std::string ignored;
    if (!read_at(table.offset + at, chunk, n, "section name", &ignored))
      return false;
    const void* nul = memchr(chunk, '\0', n);
    text->append(chunk, nul ? static_cast<const char*>(nul) - chunk : n);
    if (nul)
      break;
    at += n;
  }
  return true;
}

bool read_elf_tables(elf_tables* tables, std::string* err) {
  if (!file_size(tables->file, &tables->size)) {
    *err = "image " + quoted_name(tables->name) + ": an ELF image needs a seekable file, not a pipe";
    return false;
  }
  elf_ident ident;
  if (!tables->read_at(0, &ident, sizeof ident, "ELF identification", err))
    return false;
  if (memcmp(ident.magic, "\177ELF", 4) != 0) {
    *err = tables->at(0) + ": not an ELF file";
    return false;
  }
  if (ident.data != 1 && ident.data != 2) {
    *err = tables->at(5) + ": byte order " + std::to_string(ident.data) +
           " is neither little (1) nor big-endian (2)";
    return false;
  }
  tables->big = ident.data == 2;
  if (ident.file_class == 1)
    return read_tables<elf32_header, elf32_program_header, elf32_section_header>(tables, err);
  if (ident.file_class == 2)
    return read_tables<elf64_header, elf64_program_header, elf64_section_header>(tables, err);
  *err = tables->at(4) + ": ELF class " + std::to_string(ident.file_class) +
         " is neither 32-bit (1) nor 64-bit (2)";
  return false;
}

bool check_elf_block(const elf_tables& tables, uint64_t address, uint64_t length, uint64_t offset,
                     uint64_t header_offset, const char* what, std::string* err) {
  if (offset > tables.size || length > tables.size - offset) {
    *err = tables.at(header_offset) + ": the " + what + "'s bytes at " + file_range_text(offset, length) +
           " run past the end of the file (" + std::to_string(tables.size) + " bytes)";
    return false;
  }
  if (address >= k4GiB || length > k4GiB - address) {
    *err = tables.at(header_offset) + ": the " + what + " loads at " + address_text(address) + ".." +
           sum_text(address, length - 1, 8) + ", at or above 4 GiB";
    return false;
  }
  return true;
}

bool add_elf_block(const elf_tables& tables, uint64_t address, uint64_t length, uint64_t offset,
                   uint64_t header_offset, const char* what, block_list* blocks, std::string* err) {
  if (!check_elf_block(tables, address, length, offset, header_offset, what, err))
    return false;
  blocks->push_back({address, length, offset, blocks->size()});
  return true;
}

std::string file_range_text(uint64_t offset, uint64_t length) {
  return hex_number(offset) + ".." + sum_text(offset, length, 1);
}

std::string byte_count(uint64_t size) {
  return std::to_string(size) + (size == 1 ? " byte" : " bytes");
}

}  // namespace ovpack
