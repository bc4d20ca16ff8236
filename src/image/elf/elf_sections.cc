/*
 * Turns the section table into image blocks in one pass, in table order. Each allocated section
 * with contents goes through the selection, then place_section() for its load address, then the
 * bounds check, then the test for memories other than flash; what passes them all becomes a block
 * with a matching entry in places. Patterns that match nothing are reported before the pass
 * starts. An error ends the pass at once, with blocks of earlier sections already added, so the
 * caller must drop the image.
 */
#include "image/elf/elf_sections.h"

#include "base/quoting.h"
#include "base/wildcard.h"
#include "base/wording.h"
#include "image/elf/elf_memories.h"
#include "image/elf/elf_records.h"
#include "image/elf/elf_segments.h"

namespace ovpack {

namespace {

bool matches_any(const std::vector<std::string>& patterns, const std::string& name) {
  for (const std::string& pattern : patterns)
    if (wildcard_match(pattern, name))
      return true;
  return false;
}

// "; --remove-section=.data leaves it out": the way out of a warning or
// an error about a section, where the file gives the name to match.
std::string removal(bool named, const std::string& name, const char* effect) {
  // Without a name there is no pattern to suggest, so the message ends without a way out.
  if (!named || name.empty())
    return "";
  return "; --remove-section=" + escaped_name(name.c_str()) + " " + effect;
}

// For example, 0x100 bytes at offset 0x1F80 against a segment filling 0x1000 up to 0x2000: 0x80
// bytes are inside and 0x80 beyond. at.segment is the first PT_LOAD that shares a byte with the
// section, so others may hold parts too.
std::string straddling_error(const elf_tables& tables, size_t index, const section_place& at,
                             const std::string& removing) {
  const elf_section_fields& s = tables.sections[index];
  const elf_segment_fields& p = tables.segments[at.segment];
  return tables.at(tables.section_offsets[index]) + ": the " + tables.section_name(index) + "'s bytes at " +
         file_range_text(s.offset, s.size) + " lie only partly in the file bytes of segment " +
         std::to_string(at.segment) + " (" + file_range_text(p.offset, p.filesz) +
         "), and no segment holds them all to say where they load" + removing;
}

// Packed as objcopy packs it, but a loader that writes the segments would
// not write it: worth a look before it goes into a device.
std::string outside_segments_warning(const elf_tables& tables, const std::string& place,
                                     const elf_section_fields& s, const std::string& removing) {
  return "image " + quoted_name(tables.name) + ": " + place + " (" + byte_count(s.size) + " at " +
         address_text(s.addr) +
         ") lies in no PT_LOAD segment's file bytes, so the file gives it no load address; it " +
         either("is", "would be") + " packed at its own address, as objcopy packs it" + removing;
}

// A section pattern that names no section of the file is most likely
// mistyped: the section --only-section meant would be missing from flash,
// the one --remove-section meant would still be in it.
void warn_of_unmatched(const elf_tables& tables, const std::vector<std::string>& patterns, const char* option,
                       const std::string& effect, std::vector<std::string>* warnings) {
  // One flag per pattern, set by a match with any section, even one that has no contents or is not
  // allocated.
  std::vector<bool> matched(patterns.size());
  std::string name;
  for (size_t i = 0; i < tables.sections.size(); ++i)
    if (tables.read_section_name(i, &name))
      for (size_t k = 0; k < patterns.size(); ++k)
        matched[k] = matched[k] || wildcard_match(patterns[k], name);
  for (size_t k = 0; k < patterns.size(); ++k)
    if (!matched[k])
      warnings->push_back("image " + quoted_name(tables.name) + ": " + option + "=" +
                          escaped_name(patterns[k].c_str()) + " matches no section of the file and " +
                          effect + "; readelf -S lists its sections");
}

void warn_of_unmatched_patterns(const elf_tables& tables, const section_selection& selection,
                                std::vector<std::string>* warnings) {
  warn_of_unmatched(tables, selection.only, "--only-section",
                    either("adds", "would add") + " nothing to the image", warnings);
  warn_of_unmatched(tables, selection.remove, "--remove-section",
                    either("leaves", "would leave") + " nothing out of the image", warnings);
}

}  // namespace

// Removal wins when both lists match a name, and an empty only list takes every name.
bool selected(const section_selection& selection, const std::string& name) {
  return (selection.only.empty() || matches_any(selection.only, name)) &&
         !matches_any(selection.remove, name);
}

bool add_section_blocks(const elf_tables& tables, const section_selection& selection, indexed_image* image,
                        std::vector<std::string>* places, std::string* err) {
  warn_of_unmatched_patterns(tables, selection, &image->warnings);
  bool passed_over = false, chosen = false;
  for (size_t i = 0; i < tables.sections.size(); ++i) {
    const elf_section_fields& s = tables.sections[i];
    if ((s.flags & kAllocated) == 0 || s.type == kNoBits || s.size == 0)
      continue;
    std::string name;
    bool named = tables.read_section_name(i, &name);
    // An unnamed section is matched as the empty name, so with an only list it needs a pattern
    // that matches that.
    if (!selected(selection, named ? name : "")) {
      passed_over = true;
      continue;
    }
    // Set before the flash test, so a selection that takes only EEPROM ends with a warning and no
    // blocks, not with the error below the loop.
    chosen = true;
    std::string place = tables.section_name(i);
    section_place at = place_section(tables.segments, s);
    // Must come before at.address is used: for a straddling section it is just sh_addr, not a load
    // address.
    if (at.placement == section_placement::straddling) {
      *err = straddling_error(tables, i, at, removal(named, name, "leaves it out"));
      return false;
    }
    // Runs before the flash test, so a section bound for another memory must still have its bytes
    // in the file.
    if (!check_elf_block(tables, at.address, s.size, s.offset, tables.section_offsets[i], place.c_str(), err))
      return false;
    if (const char* memory = other_memory(tables, at.address)) {
      image->warnings.push_back(
          other_memory_warning(tables, place, s.size, at.address, memory,
                               removal(named, name, "leaves it out without this warning")));
      continue;
    }
    // The last value is the block's index, taken before the append, and places grows in step, so
    // it also finds the block's name there. Sections left out use up no index: if the second of
    // three is skipped, the third gets 1.
    image->blocks.push_back({at.address, s.size, s.offset, image->blocks.size()});
    places->push_back(place);
    // A file with no PT_LOAD at all gets no warning here, as there are no segments for the address
    // to disagree with.
    if (at.placement == section_placement::outside_segments)
      image->warnings.push_back(
          outside_segments_warning(tables, place, s, removal(named, name, "leaves it out")));
  }
  // Only a selection that turned down every candidate is an error; a file with no such sections to
  // begin with succeeds with no blocks.
  if (passed_over && !chosen) {
    *err = "image " + quoted_name(tables.name) +
           ": --only-section and --remove-section leave none of its sections with contents; readelf -S lists "
           "them";
    return false;
  }
  return true;
}

}  // namespace ovpack
