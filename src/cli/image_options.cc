#include "cli/image_options.h"

#include <cstring>

#include "cli/option_values.h"
#include "cli/options.h"

namespace ovpack {

namespace {

// A whole number in any form -a takes, from its first character on: no
// blank before it and nothing after it.
bool whole_number(const char* text, uint32_t* value) {
  number_reading n = read_number(text);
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
    const char* s = strchr(suffixes, digits.back() & ~0x20);
    if (s && *s) {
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

// "START,END" with START below END.
bool address_range_value(const char* text, address_range* range) {
  const char* comma = strchr(text, ',');
  if (!comma)
    return false;
  uint32_t start, end;
  if (!whole_number(std::string(text, comma).c_str(), &start) || !whole_number(comma + 1, &end) ||
      start >= end)
    return false;
  *range = {start, end};
  return true;
}

// "FILE" or "FILE@ADDRESS": the last '@' counts only when a number
// follows it, so names with an '@' of their own still work.
bool added_image_value(const char* text, added_image* added) {
  if (*text == '\0')
    return false;
  const char* at = strrchr(text, '@');
  uint32_t address;
  if (at && at != text && whole_number(at + 1, &address)) {
    *added = {std::string(text, at), true, address};
    return true;
  }
  *added = {text, false, 0};
  return true;
}

}  // namespace

option_answer apply_format(const option_context& c, const char* argument, const char* value) {
  if (parse_image_format(value, &c.options->image.format))
    return kKeep;
  c.found->usage_error = std::string("option '") + argument + "': the format is one of " +
                         format_names("and") + ": --format=ihex";
  return kBadOption;
}

option_answer apply_max_fill(const option_context& c, const char*, const char* value) {
  return byte_count(value, &c.options->image.max_fill) ? kKeep : kBadOption;
}

option_answer apply_add(const option_context& c, const char*, const char* value) {
  added_image added;
  if (!added_image_value(value, &added))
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
  uint32_t address;
  if (!whole_number(value, &address))
    return kBadOption;
  c.options->image.choices.pad_to_given = true;
  c.options->image.choices.pad_to = address;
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
