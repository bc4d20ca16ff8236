#include "cli/image_options.h"

#include <cstring>

#include "cli/option_values.h"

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

// The option's whole name before '=': "crop" for "crop=1,2".
bool named(const char* word, const char* name, const char** value) {
  size_t n = strlen(name);
  if (strncmp(word, name, n) != 0 || word[n] != '=')
    return false;
  *value = word + n + 1;
  return true;
}

std::string needs(const char* word, const char* what) {
  std::string text = "option '--";
  text += word;
  text += "' ";
  text += what;
  return text;
}

}  // namespace

option_match parse_image_option(const char* word, image_options* options, std::string* usage_error) {
  const char* value;
  image_choices* choices = &options->choices;
  bool ok;
  const char* what;
  if (named(word, "format", &value)) {
    ok = parse_image_format(value, &options->format);
    if (!ok) {
      *usage_error = "option '--";
      *usage_error += word;
      *usage_error += "': the format is one of auto, " + image_format_names(" and ") + ": --format=ihex";
      return option_match::bad;
    }
    return option_match::applied;
  }
  if (named(word, "max-fill", &value)) {
    ok = byte_count(value, &options->max_fill);
    what = "needs a number of bytes, as for -a: --max-fill=0x4000000";
  } else if (named(word, "add", &value)) {
    added_image added;
    ok = added_image_value(value, &added);
    if (ok)
      choices->added.push_back(added);
    what = "needs an image file, and for a raw image its address: --add=boot.hex, --add=app.bin@0x8000";
  } else if (named(word, "crop", &value) || named(word, "exclude", &value)) {
    address_range range;
    ok = address_range_value(value, &range);
    if (ok)
      (word[0] == 'c' ? choices->crops : choices->excludes).push_back(range);
    what = word[0] == 'c' ? "needs two addresses, the first below the second: --crop=0x8000,0x10000"
                          : "needs two addresses, the first below the second: --exclude=0x300000,0x300010";
  } else if (named(word, "only-section", &value) || named(word, "remove-section", &value)) {
    ok = *value != '\0';
    if (ok)
      (word[0] == 'o' ? choices->sections.only : choices->sections.remove).push_back(value);
    what = word[0] == 'o' ? "needs a section name or pattern: --only-section=.text"
                          : "needs a section name or pattern: --remove-section=.eeprom";
  } else if (named(word, "expect", &value)) {
    ok = *value != '\0';
    if (ok)
      options->expect = value;
    what = "needs the image the data file should hold: --expect=app.hex";
  } else if (named(word, "record-size", &value)) {
    uint32_t size;
    ok = whole_number(value, &size) && size >= 1 && size <= 255;
    if (ok) {
      options->record_size = size;
      options->record_size_given = true;
    }
    what = "needs the data bytes of a record, 1 to 255: --record-size=32";
  } else if (named(word, "pad-to", &value)) {
    uint32_t address;
    ok = whole_number(value, &address);
    choices->pad_to_given = choices->pad_to_given || ok;
    if (ok)
      choices->pad_to = address;
    what = "needs an address, as for -a: --pad-to=0x10000";
  } else {
    return option_match::none;
  }
  if (ok)
    return option_match::applied;
  *usage_error = needs(word, what);
  return option_match::bad;
}

}  // namespace ovpack
