#include "image/elf_image.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <vector>

#include "base/quoting.h"
#include "image/elf_records.h"
#include "platform/file_seek.h"

namespace ovpack {

namespace {

struct file_header {
  unsigned type;
  uint64_t phoff, shoff;
  unsigned ehsize, phentsize, phnum, shentsize, shnum, shstrndx;
};

struct segment {
  uint64_t type, offset, vaddr, paddr, filesz, memsz;
};

struct section {
  uint64_t name, type, flags, addr, offset, size, link;
};

template <typename H>
file_header header_fields(const H& h, bool big) {
  return {static_cast<unsigned>(elf_field(h.type, big)),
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
segment segment_fields(const P& p, bool big) {
  return {elf_field(p.type, big),  elf_field(p.offset, big), elf_field(p.vaddr, big),
          elf_field(p.paddr, big), elf_field(p.filesz, big), elf_field(p.memsz, big)};
}

template <typename S>
section section_fields(const S& s, bool big) {
  return {elf_field(s.name, big),   elf_field(s.type, big), elf_field(s.flags, big), elf_field(s.addr, big),
          elf_field(s.offset, big), elf_field(s.size, big), elf_field(s.link, big)};
}

std::string offset_text(uint64_t offset) {
  char text[24];
  snprintf(text, sizeof text, "0x%" PRIx64, offset);
  return text;
}

class elf_reader {
 public:
  elf_reader(FILE* file, const char* name) : file_(file), name_(name) {}

  bool read(std::vector<data_block>* blocks, std::vector<std::string>* places, std::string* err);

 private:
  std::string at(uint64_t offset) const {
    return "image " + quoted_name(name_) + " offset " + offset_text(offset);
  }

  // Reads size bytes at offset, which must lie within the file; what names
  // them for the error line.
  bool read_at(uint64_t offset, void* data, size_t size, const char* what, std::string* err) const;

  template <typename H, typename P, typename S>
  bool read_tables(std::string* err);

  bool read_sections(std::vector<data_block>* blocks, std::vector<std::string>* places, std::string* err);
  bool read_segments(std::vector<data_block>* blocks, std::vector<std::string>* places, std::string* err);
  std::string section_name(const section& s, size_t index) const;
  bool add_block(uint64_t address, uint64_t length, uint64_t offset, uint64_t header_offset, const char* what,
                 std::vector<data_block>* blocks, std::string* err) const;

  FILE* file_;
  const char* name_;
  uint64_t size_ = 0;
  bool big_ = false;
  file_header header_{};
  std::vector<segment> segments_;
  std::vector<section> sections_;
  std::vector<uint64_t> section_offsets_;  // of each section header
  uint64_t program_headers_end_ = 0;
};

bool elf_reader::read_at(uint64_t offset, void* data, size_t size, const char* what, std::string* err) const {
  if (offset > size_ || size > size_ - offset) {
    *err =
        at(offset) + ": the " + what + " runs past the end of the file (" + std::to_string(size_) + " bytes)";
    return false;
  }
  if (!seek_file(file_, offset) || fread(data, 1, size, file_) != size) {
    *err =
        ferror(file_) ? read_error("image", name_, errno) : at(offset) + ": the file is shorter than it was";
    return false;
  }
  return true;
}

// The program and section header tables, whose entries may be larger than
// the records read from them (e_phentsize, e_shentsize).
template <typename H, typename P, typename S>
bool elf_reader::read_tables(std::string* err) {
  H h;
  if (!read_at(0, &h, sizeof h, "ELF header", err))
    return false;
  header_ = header_fields(h, big_);
  if (header_.type == kRelocatable) {
    *err = "image " + quoted_name(name_) +
           " is a relocatable object (ELF type 1), not a linked program: link it first";
    return false;
  }
  if (header_.type != kExecutable && header_.type != kShared) {
    *err = at(16) + ": ELF type " + std::to_string(header_.type) + " is not a linked program (2 or 3)";
    return false;
  }
  if (header_.phnum > 0 && header_.phentsize < sizeof(P)) {
    *err = at(sizeof(H) - 12) + ": program header entries of " + std::to_string(header_.phentsize) +
           " bytes, fewer than the " + std::to_string(sizeof(P)) + " of a program header";
    return false;
  }
  for (unsigned i = 0; i < header_.phnum; ++i) {
    P p;
    uint64_t offset = header_.phoff + uint64_t{i} * header_.phentsize;
    if (!read_at(offset, &p, sizeof p, "program header table", err))
      return false;
    segments_.push_back(segment_fields(p, big_));
    program_headers_end_ = offset + header_.phentsize;
  }

  uint64_t count = header_.shnum;
  uint64_t names = header_.shstrndx;
  if (header_.shoff == 0)
    return true;
  if (header_.shentsize < sizeof(S)) {
    *err = at(sizeof(H) - 6) + ": section header entries of " + std::to_string(header_.shentsize) +
           " bytes, fewer than the " + std::to_string(sizeof(S)) + " of a section header";
    return false;
  }
  S first;
  if (!read_at(header_.shoff, &first, sizeof first, "section header table", err))
    return false;
  // Counts that do not fit the file header stand in section 0.
  if (count == 0)
    count = elf_field(first.size, big_);
  if (names == kExtendedIndex)
    names = elf_field(first.link, big_);
  if (count > (size_ - header_.shoff) / header_.shentsize) {
    *err = at(header_.shoff) + ": the section header table of " + std::to_string(count) +
           " entries runs past the end of the file (" + std::to_string(size_) + " bytes)";
    return false;
  }
  for (uint64_t i = 0; i < count; ++i) {
    S s;
    uint64_t offset = header_.shoff + i * header_.shentsize;
    if (!read_at(offset, &s, sizeof s, "section header table", err))
      return false;
    sections_.push_back(section_fields(s, big_));
    section_offsets_.push_back(offset);
  }
  header_.shstrndx = names < count ? static_cast<unsigned>(names) : 0;
  return true;
}

std::string elf_reader::section_name(const section& s, size_t index) const {
  std::string fallback = "section " + std::to_string(index);
  if (header_.shstrndx == 0 || header_.shstrndx >= sections_.size())
    return fallback;
  const section& table = sections_[header_.shstrndx];
  if (table.type == kNoBits || s.name >= table.size || table.offset > size_ ||
      table.size > size_ - table.offset)
    return fallback;
  char text[64];
  size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof text - 1, table.size - s.name));
  std::string ignored;
  if (!read_at(table.offset + s.name, text, n, "section name", &ignored))
    return fallback;
  text[n] = '\0';
  return "section " + quoted_name(text);
}

bool elf_reader::add_block(uint64_t address, uint64_t length, uint64_t offset, uint64_t header_offset,
                           const char* what, std::vector<data_block>* blocks, std::string* err) const {
  if (offset > size_ || length > size_ - offset) {
    *err = at(header_offset) + ": the " + what + "'s bytes at " + offset_text(offset) + ".." +
           offset_text(offset + length) + " run past the end of the file (" + std::to_string(size_) +
           " bytes)";
    return false;
  }
  if (address >= k4GiB || length > k4GiB - address) {
    *err = at(header_offset) + ": the " + what + " loads at " + address_text(address) + ".." +
           address_text(address + length - 1) + ", at or above 4 GiB";
    return false;
  }
  blocks->push_back({address, length, offset, blocks->size()});
  return true;
}

bool elf_reader::read_sections(std::vector<data_block>* blocks, std::vector<std::string>* places,
                               std::string* err) {
  bool physical = false;
  for (const segment& p : segments_)
    physical |= p.paddr != 0;
  for (size_t i = 0; i < sections_.size(); ++i) {
    const section& s = sections_[i];
    if ((s.flags & kAllocated) == 0 || s.type == kNoBits || s.size == 0)
      continue;
    uint64_t address = s.addr;
    for (const segment& p : segments_) {
      bool thread_local_section = (s.flags & kThreadLocal) != 0;
      bool kind = (p.type == kLoad && !thread_local_section) || p.type == kTls;
      bool in_file = s.offset >= p.offset && s.size <= p.filesz && s.offset - p.offset <= p.filesz - s.size;
      bool in_memory = s.addr >= p.vaddr && s.size <= p.memsz && s.addr - p.vaddr <= p.memsz - s.size;
      if (physical && kind && in_file && in_memory) {
        address = p.paddr + (s.offset - p.offset);
        break;
      }
    }
    std::string place = section_name(s, i);
    if (!add_block(address, s.size, s.offset, section_offsets_[i], place.c_str(), blocks, err))
      return false;
    places->push_back(place);
  }
  return true;
}

bool elf_reader::read_segments(std::vector<data_block>* blocks, std::vector<std::string>* places,
                               std::string* err) {
  uint64_t headers_end = std::max<uint64_t>(header_.ehsize, program_headers_end_);
  for (size_t i = 0; i < segments_.size(); ++i) {
    const segment& p = segments_[i];
    if (p.type != kLoad || p.filesz == 0)
      continue;
    uint64_t skip = 0;
    if (p.offset < headers_end)
      skip = std::min(p.filesz, headers_end - p.offset);
    if (skip == p.filesz)
      continue;
    std::string place = "segment " + std::to_string(i);
    uint64_t header_offset = header_.phoff + i * header_.phentsize;
    if (!add_block(p.paddr + skip, p.filesz - skip, p.offset + skip, header_offset, place.c_str(), blocks,
                   err))
      return false;
    places->push_back(place);
  }
  return true;
}

bool elf_reader::read(std::vector<data_block>* blocks, std::vector<std::string>* places, std::string* err) {
  if (!file_size(file_, &size_)) {
    *err = "image " + quoted_name(name_) + ": an ELF image needs a seekable file, not a pipe";
    return false;
  }
  elf_ident ident;
  if (!read_at(0, &ident, sizeof ident, "ELF identification", err))
    return false;
  if (memcmp(ident.magic,
             "\x7f"
             "ELF",
             4) != 0) {
    *err = at(0) + ": not an ELF file";
    return false;
  }
  if (ident.data != 1 && ident.data != 2) {
    *err = at(5) + ": byte order " + std::to_string(ident.data) + " is neither little (1) nor big-endian (2)";
    return false;
  }
  big_ = ident.data == 2;
  bool ok;
  if (ident.file_class == 1) {
    ok = read_tables<elf32_header, elf32_program_header, elf32_section_header>(err);
  } else if (ident.file_class == 2) {
    ok = read_tables<elf64_header, elf64_program_header, elf64_section_header>(err);
  } else {
    *err =
        at(4) + ": ELF class " + std::to_string(ident.file_class) + " is neither 32-bit (1) nor 64-bit (2)";
    return false;
  }
  if (!ok)
    return false;
  return sections_.empty() ? read_segments(blocks, places, err) : read_sections(blocks, places, err);
}

class elf_cursor : public block_cursor {
 public:
  elf_cursor(FILE* file, const char* name, const std::vector<std::string>* places)
      : file_(file), name_(name), places_(places) {}

  bool seek(const data_block& block, uint64_t skip, std::string*) override {
    position_ = block.offset + skip;
    place_ = block.origin;
    return true;
  }

  bool read(unsigned char* data, size_t size, std::string* err) override {
    if (!seek_file(file_, position_) || fread(data, 1, size, file_) != size) {
      *err = ferror(file_) ? read_error("image", name_, errno) : changed_error();
      return false;
    }
    position_ += size;
    return true;
  }

  std::string place() const override { return (*places_)[place_]; }

 private:
  std::string changed_error() const {
    return "image " + quoted_name(name_) + " changed while it was being read";
  }

  FILE* file_;
  const char* name_;
  const std::vector<std::string>* places_;
  uint64_t position_ = 0;
  uint64_t place_ = 0;
};

class elf_image : public file_image {
 public:
  using file_image::file_image;
  std::unique_ptr<block_cursor> cursor() override {
    return std::make_unique<elf_cursor>(file(), name(), &places);
  }
  std::vector<std::string> places;  // of each block
};

}  // namespace

std::unique_ptr<indexed_image> read_elf(FILE* file, const char* name, std::string* err) {
  auto image = std::make_unique<elf_image>(file, name);
  elf_reader reader(file, name);
  if (!reader.read(&image->blocks, &image->places, err))
    return nullptr;
  return image;
}

}  // namespace ovpack
