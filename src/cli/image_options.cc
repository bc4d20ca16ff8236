#include "cli/image_options.h"

#include <cstring>

#include "cli/option_values.h"
#include "cli/options.h"
#include "platform/input_file.h"

namespace ovpack {

namespace {

// A whole number in any form -a takes, from its first character on: no
// blank before it and nothing after it.
bool whole_number(const char* text, uint32_t* value) {
  number_reading n = read_number(text);
  // read_number skips leading blanks, so the first character is tested here. Testing rest refuses
  // "08", which reads as octal 0 with "8" left over.
  bool starts = (*text >= '0' && *text <= '9') || *text == '-' || *text == '+';
  if (!starts || !n.digits || n.overflow || *n.rest != '\0')
    return false;
  *value = n.value;
  return true;
}

// The end of a range, or --pad-to's address: a whole number up to 2^32,
// which ends a range at the top of the address space.
constexpr uint64_t kTopOfAddresses = uint64_t{1} << 32;

bool whole_end(const char* text, uint64_t* value) {
  wide_number_reading n = read_number_up_to(text, kTopOfAddresses);
  bool starts = (*text >= '0' && *text <= '9') || *text == '-' || *text == '+';
  if (!starts || !n.digits || n.overflow || *n.rest != '\0')
    return false;
  *value = n.value;
  return true;
}

// "16M": a number of bytes with an optional K, M or G (1024, 1024², 1024³).
bool byte_count(const char* text, uint64_t* value) {
  std::string digits = text;
  unsigned shift = 0;
  if (!digits.empty()) {
    const char* suffixes = "KMG";
    // Clearing bit 0x20 lets 'k' match 'K'. It also turns a trailing space into 0, for which
    // strchr finds the terminator of suffixes; the test of *s keeps that from counting as a
    // suffix.
    const char* s = strchr(suffixes, digits.back() & ~0x20);
    if (s && *s) {
      // 'M' has index 1, so "16M" is 16 << 20 = 16777216. The largest shift, 30, keeps any 32-bit
      // number within 64 bits.
      shift = 10 * static_cast<unsigned>(s - suffixes + 1);
      digits.pop_back();
    }
  }
  uint32_t n;
  if (!whole_number(digits.c_str(), &n))
    return false;
  *value = uint64_t{n} << shift;
  return true;
}

// "START,END" with START below END; only END may be 0x100000000.
bool address_range_value(const char* text, address_range* range) {
  const char* comma = strchr(text, ',');
  if (!comma)
    return false;
  uint32_t start;
  uint64_t end;
  if (!whole_number(std::string(text, comma).c_str(), &start) || !whole_end(comma + 1, &end) || start >= end)
    return false;
  *range = {start, end};
  return true;
}

const char kNumberForms[] = "decimal, hexadecimal after 0x or octal after 0";

// The address as a number: "8000h", hexadecimal as assemblers write it,
// is 0x8000; for anything else, a number of that form.
std::string address_example(const char* text) {
  size_t digits = strspn(text, "0123456789abcdefABCDEF");
  if (digits > 0 && (text[digits] == 'h' || text[digits] == 'H') && text[digits + 1] == '\0')
    return "0x" + std::string(text, digits);
  return "0x8000";
}

// "FILE" or "FILE@ADDRESS": the last '@' counts only when a number
// follows it, so names with an '@' of their own still work. Text after it
// that starts with a digit but is no number ("8000h") was meant as an
// address, unless a file has the whole name: *error then says so.
bool added_image_value(const char* argument, const char* text, added_image* added, std::string* error) {
  if (*text == '\0')
    return false;
  const char* at = strrchr(text, '@');
  uint32_t address;
  if (at && at != text && whole_number(at + 1, &address)) {
    *added = {std::string(text, at), true, address};
    return true;
  }
  if (at && at != text && at[1] >= '0' && at[1] <= '9' && !path_exists(text)) {
    *error = std::string("option '") + argument + "': the address '" + (at + 1) +
             "' after '@' is not a number (" + kNumberForms + "): --add=" + std::string(text, at) + "@" +
             address_example(at + 1);
    return false;
  }
  *added = {text, false, 0};
  return true;
}

// "option '--max-fill=3MB': ...: --max-fill=3M" for a unit written as
// storage sizes are (MB, KiB, GB): the tool's units are one letter.
std::string fill_unit_error(const char* argument, const char* value) {
  number_reading n = read_number(value);
  const char* units = "KMG";
  const char* unit = *n.rest != '\0' ? strchr(units, *n.rest & ~0x20) : nullptr;
  uint32_t count;
  std::string digits(value, n.rest);
  if (!unit || !*unit || n.rest[1] == '\0' || !whole_number(digits.c_str(), &count))
    return "";
  return std::string("option '") + argument +
         "': the units are K, M and G, one letter after the number, not '" + n.rest +
         "': --max-fill=" + digits + *unit;
}

}  // namespace

option_answer apply_format(const option_context& c, const char* argument, const char* value) {
  if (parse_image_format(value, &c.options->image.format))
    return kKeep;
  c.found->usage_error = std::string("option '") + argument + "': the format is one of " +
                         format_names("and") + ": --format=ihex";
  return kBadOption;
}

option_answer apply_max_fill(const option_context& c, const char* argument, const char* value) {
  if (byte_count(value, &c.options->image.max_fill))
    return kKeep;
  c.found->usage_error = fill_unit_error(argument, value);
  return kBadOption;
}

option_answer apply_add(const option_context& c, const char* argument, const char* value) {
  added_image added;
  if (!added_image_value(argument, value, &added, &c.found->usage_error))
    return kBadOption;
  c.options->image.choices.added.push_back(added);
  return kKeep;
}

namespace {

option_answer add_range(std::vector<address_range>* ranges, const char* value) {
  address_range range;
  if (!address_range_value(value, &range))
    return kBadOption;
  ranges->push_back(range);
  return kKeep;
}

option_answer add_pattern(std::vector<std::string>* patterns, const char* value) {
  if (*value == '\0')
    return kBadOption;
  patterns->push_back(value);
  return kKeep;
}

}  // namespace

option_answer apply_crop(const option_context& c, const char*, const char* value) {
  return add_range(&c.options->image.choices.crops, value);
}

option_answer apply_exclude(const option_context& c, const char*, const char* value) {
  return add_range(&c.options->image.choices.excludes, value);
}

option_answer apply_only_section(const option_context& c, const char*, const char* value) {
  return add_pattern(&c.options->image.choices.sections.only, value);
}

option_answer apply_remove_section(const option_context& c, const char*, const char* value) {
  return add_pattern(&c.options->image.choices.sections.remove, value);
}

option_answer apply_pad_to(const option_context& c, const char*, const char* value) {
  uint64_t address;
  if (!whole_end(value, &address))
    return kBadOption;
  c.options->image.choices.pad_to_given = true;
  c.options->image.choices.pad_to = address;
  return kKeep;
}

option_answer apply_lpc_checksum(const option_context& c, const char*, const char*) {
  c.options->image.choices.lpc_checksum = true;
  return kKeep;
}

option_answer apply_uf2_family(const option_context& c, const char*, const char* value) {
  uint32_t family;
  if (!whole_number(value, &family))
    return kBadOption;
  c.options->image.choices.uf2_family = family;
  return kKeep;
}

option_answer apply_expect(const option_context& c, const char*, const char* value) {
  if (*value == '\0')
    return kBadOption;
  c.options->image.expect = value;
  return kKeep;
}

option_answer apply_record_size(const option_context& c, const char*, const char* value) {
  uint32_t size;
  if (!whole_number(value, &size) || size < 1 || size > 255)
    return kBadOption;
  c.options->image.record_size = size;
  return kKeep;
}

}  // namespace ovpack
