// ELF images: linked programs (executables and shared objects, 32 and
// 64-bit, either byte order), taken as `objcopy -O binary` takes them but
// for the load addresses of sections, which come from the file ranges of
// the segments.
//
// The image is every allocated section that has file contents (not
// SHT_NOBITS, size above 0) at its load address: p_paddr + sh_offset -
// p_offset of the PT_LOAD segment whose file bytes hold it (p_vaddr where
// every p_paddr is 0), its own address in a file without PT_LOAD segments
// or where no segment's file bytes hold any of it (with a warning in the
// latter). A section only partly in a segment's file bytes is an error. A
// file without section headers gives the file images of its PT_LOAD segments
// at p_paddr instead, without the ELF and program headers where a segment
// starts with them. On AVR, what loads at or above 0x800000 (EEPROM, fuses,
// lock bits, signature) is left out with a warning. Machines that address
// 16-bit words are refused. Every structure is bounds-checked against the
// file; a load address at or above 4 GiB is an error. The --only-section
// and --remove-section patterns choose among the sections.
#ifndef OVPACK_IMAGE_ELF_ELF_IMAGE_H_
#define OVPACK_IMAGE_ELF_ELF_IMAGE_H_

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "image/image_choices.h"
#include "image/image_layout.h"

namespace ovpack {

// How every ELF file starts.
inline constexpr std::string_view kElfMagic{"\177ELF", 4};

// Reads the headers and indexes the data; the result owns file and reads
// the bytes from it. name is for error lines. A section that selection
// leaves out is not read further: nothing about it is an error or a
// warning. A selection on a file without section headers is an error. On
// failure returns null and *err is the error line; what was left out or
// taken on trust is in the image's warnings.
std::unique_ptr<indexed_image> read_elf(FILE* file, const char* name, const section_selection& selection,
                                        std::string* err);

// The same with every section selected.
std::unique_ptr<indexed_image> read_elf(FILE* file, const char* name, std::string* err);

}  // namespace ovpack

#endif  // OVPACK_IMAGE_ELF_ELF_IMAGE_H_
