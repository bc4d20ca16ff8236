// The ELF file's segments as the image reader uses them: the PT_LOAD
// segments are the image of a file without section headers, and the
// segment that holds a section gives the address its bytes load at.
#ifndef OVPACK_IMAGE_ELF_SEGMENTS_H_
#define OVPACK_IMAGE_ELF_SEGMENTS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "image/elf_tables.h"
#include "image/image_layout.h"

namespace ovpack {

// Appends the file bytes of each PT_LOAD segment at its p_paddr, without
// the ELF header and program header table where a segment starts with
// them (header bytes further in are packed with the segment); places gets
// "segment 2" for each block. False with *err when the bytes of
// one are not all in the file or reach 4 GiB.
bool add_segment_blocks(const elf_tables& tables, block_list* blocks,
                        std::vector<std::string>* places, std::string* err);

// Where the section's bytes load: p_paddr + sh_offset - p_offset of the
// first segment that holds it in the file and in memory, PT_TLS for a
// thread-local section, PT_LOAD for the others. Its own sh_addr where no
// segment holds it, or where every p_paddr is 0 and so gives no load
// address.
uint64_t section_load_address(const std::vector<elf_segment_fields>& segments, const elf_section_fields& s);

}  // namespace ovpack

#endif  // OVPACK_IMAGE_ELF_SEGMENTS_H_
