#include "image/image_format.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/quoting.h"
#include "image/elf/elf_image.h"
#include "image/raw_image.h"
#include "image/spooled_input.h"
#include "image/text/intel_hex.h"
#include "image/text/srecord.h"
#include "image/text/text_input.h"
#include "image/text/utf16_text.h"
#include "image/uf2_image.h"
#include "platform/file_seek.h"

namespace ovpack {

namespace {

// The first read, enough for every image that does not start with many
// blank lines; past those the reads are larger.
constexpr size_t kHeadSize = 512;
constexpr size_t kBlankReadSize = 64 * 1024;

bool is_blank(unsigned char c) {
  return c == '\n' || c == '\r' || c == ' ' || c == '\t';
}

struct format_name {
  const char* name;
  image_format format;
};

constexpr format_name kFormatNames[] = {
    {"auto", image_format::automatic}, {"raw", image_format::raw}, {"ihex", image_format::intel_hex},
    {"srec", image_format::srecord},   {"elf", image_format::elf}, {"uf2", image_format::uf2},
};

constexpr format_name kExtensions[] = {
    {".hex", image_format::intel_hex}, {".ihx", image_format::intel_hex}, {".ihex", image_format::intel_hex},
    {".s19", image_format::srecord},   {".s28", image_format::srecord},   {".s37", image_format::srecord},
    {".srec", image_format::srecord},  {".mot", image_format::srecord},   {".elf", image_format::elf},
    {".axf", image_format::elf},       {".uf2", image_format::uf2},
};

bool ends_with_folded(const char* name, const char* suffix) {
  size_t n = strlen(name);
  size_t m = strlen(suffix);
  if (n < m)
    return false;
  for (size_t i = 0; i < m; ++i) {
    unsigned char c = static_cast<unsigned char>(name[n - m + i]);
    if (c >= 'A' && c <= 'Z')
      c = static_cast<unsigned char>(c + ('a' - 'A'));
    if (c != static_cast<unsigned char>(suffix[i]))
      return false;
  }
  return true;
}

}  // namespace

const char* image_format_title(image_format format) {
  switch (format) {
    case image_format::intel_hex:
      return "an Intel HEX file";
    case image_format::srecord:
      return "an S-record file";
    case image_format::elf:
      return "an ELF file";
    case image_format::uf2:
      return "a UF2 file";
    default:
      return "a raw image";
  }
}

namespace {

const char* format_start(image_format format) {
  switch (format) {
    case image_format::intel_hex:
      return "':' and hex digits";
    case image_format::srecord:
      return "'S', a digit and hex digits";
    case image_format::uf2:
      return "UF2\\n and 0x9e5d5157";
    default:
      return "\\177ELF";
  }
}

// A raw image from a pipe: the bytes read to tell its format, then the
// rest of the stream. Its size is checked by the writer as it goes.
class piped_raw_image : public image_source {
 public:
  piped_raw_image(FILE* file, const char* name, std::string head, piped_input* piped)
      : file_(file), name_(name), head_(std::move(head)), piped_(piped) {}
  ~piped_raw_image() override { fclose(file_); }
  piped_raw_image(const piped_raw_image&) = delete;
  piped_raw_image& operator=(const piped_raw_image&) = delete;

  bool read(unsigned char* data, size_t size, size_t* count, std::string* err) override {
    if (next_ < head_.size()) {
      *count = std::min(size, head_.size() - next_);
      memcpy(data, head_.data() + next_, *count);
      next_ += *count;
    } else {
      *count = fread(data, 1, size, file_);
      if (*count == 0 && ferror(file_)) {
        *err = read_error("image", name_, errno);
        return false;
      }
    }
    if (piped_)
      piped_->add(data, *count);
    return true;
  }

  bool finish(std::string*) override { return true; }

 private:
  FILE* file_;
  const char* name_;
  std::string head_;
  size_t next_ = 0;
  piped_input* piped_;
};

// Reads into *head what telling the file's format takes: its first
// bytes, and past a byte-order mark and blank lines the 4 characters after
// them (UTF-16 ones too), however far into the file those lie (the readers
// skip as many blank lines). A pipe's bytes are all kept, as a raw image
// from it starts with them; a file's blank lines are kept as one, which
// detects the same.
bool read_head(FILE* file, const char* name, bool seekable, std::string* head, std::string* err) {
  size_t text = 0;  // where the characters after the mark and blank lines start
  text_form form;
  bool first = true;
  for (;;) {
    size_t have = head->size();
    size_t want = first ? kHeadSize : kBlankReadSize;
    head->resize(have + want);
    size_t n = fread(&(*head)[have], 1, want, file);
    head->resize(have + n);
    if (ferror(file)) {
      *err = read_error("image", name, errno);
      return false;
    }
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(head->data());
    if (first) {
      form = image_text_form(bytes, head->size());
      text = form.mark;
    }
    first = false;
    while (text + form.unit <= head->size() && blank_character(form, bytes + text))
      text += form.unit;
    if (n < want || head->size() - text >= 4 * form.unit)
      return true;
    if (seekable && text > form.mark + form.unit) {
      head->erase(form.mark, text - form.mark - form.unit);
      text = form.mark + form.unit;
    }
  }
}

}  // namespace

const char* image_format_name(image_format format) {
  for (const format_name& f : kFormatNames) {
    if (f.format == format)
      return f.name;
  }
  return "raw";
}

bool parse_image_format(const char* text, image_format* format) {
  for (const format_name& f : kFormatNames) {
    if (strcmp(text, f.name) == 0) {
      *format = f.format;
      return true;
    }
  }
  return false;
}

image_format detect_image_format(const unsigned char* head, size_t size) {
  if (size >= 4 && memcmp(head,
                          "\x7f"
                          "ELF",
                          4) == 0)
    return image_format::elf;
  if (size >= 8 && memcmp(head, "UF2\n\x57\x51\x5d\x9e", 8) == 0)
    return image_format::uf2;
  size_t i = size >= 3 && memcmp(head, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
  while (i < size && is_blank(head[i]))
    ++i;
  auto hex = [&](size_t at) { return at < size && hex_digit_value(static_cast<char>(head[at])) >= 0; };
  if (i < size && head[i] == ':' && hex(i + 1) && hex(i + 2))
    return image_format::intel_hex;
  if (i + 1 < size && head[i] == 'S' && head[i + 1] >= '0' && head[i + 1] <= '9' && hex(i + 2) && hex(i + 3))
    return image_format::srecord;
  return image_format::raw;
}

namespace {

// "s1..." as the first record: an S-record file of a tool that writes the
// marks in lower case, which the format does not allow.
bool starts_like_lower_case_srecord(const std::string& head) {
  std::string upper = head;
  size_t i = upper.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (i < upper.size() && is_blank(static_cast<unsigned char>(upper[i])))
    ++i;
  if (i >= upper.size() || upper[i] != 's')
    return false;
  upper[i] = 'S';
  return detect_image_format(reinterpret_cast<const unsigned char*>(upper.data()), upper.size()) ==
         image_format::srecord;
}

}  // namespace

image_format named_image_format(const char* name) {
  for (const format_name& e : kExtensions) {
    if (ends_with_folded(name, e.name))
      return e.format;
  }
  return image_format::raw;
}

bool index_image(const char* name, image_format requested, const layout_settings& settings, opened_image* out,
                 std::unique_ptr<indexed_image>* image, std::string* err, const uint32_t* raw_address) {
  out->format = image_format::raw;
  bool standard_input = strcmp(name, "-") == 0;
  if (requested == image_format::raw && !raw_address && !standard_input)
    return true;
  FILE* file = standard_input ? open_standard_input("image", input_buffering::none, err)
                              : open_input("image", name, input_buffering::none, err);
  if (!file)
    return false;
  // Standard input is copied even when it is a file: what else the process
  // does with it is not this run's to know.
  uint64_t size;
  bool seekable = !standard_input && file_size(file, &size);
  piped_input* piped = !seekable && settings.pipes ? &settings.pipes->emplace_back(name) : nullptr;
  image_format format = requested;
  // What was read to tell the format; from a pipe, all of it, to come first.
  std::string head;
  bool bytes_text = false;
  if (requested == image_format::automatic) {
    if (!read_head(file, name, seekable, &head, err)) {
      fclose(file);
      return false;
    }
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(head.data());
    format = detect_image_format(bytes, head.size());
    // A text told by its bytes is no UTF-16 one: only a text told by its
    // UTF-16 characters needs the ASCII copy.
    bytes_text = format != image_format::raw;
    if (format == image_format::raw && !detect_utf16_text(name, bytes, head.size(), &format, err)) {
      fclose(file);
      return false;
    }
    if (format == image_format::raw) {
      image_format named = named_image_format(name);
      if (named == image_format::srecord && starts_like_lower_case_srecord(head)) {
        fclose(file);
        *err = "image " + quoted_name(name) +
               " has its S-record marks in lower case ('s' on its first line): S-records start with an "
               "upper-case "
               "'S'; change the marks to 'S', or give --format=raw to pack the text as raw bytes";
        return false;
      }
      if (named != image_format::raw) {
        fclose(file);
        *err = "image " + quoted_name(name) + " is named like " + image_format_title(named) +
               " but does not start like one (" + format_start(named) + "); give --format=raw to pack it raw";
        return false;
      }
      out->empty = head.empty();
    }
  }
  if (format == image_format::raw && !raw_address) {
    // Read once, as its bytes come; a file by its name, as it always was.
    if (seekable && !standard_input)
      fclose(file);
    else
      out->raw_pipe = std::make_unique<piped_raw_image>(file, name, head, piped);
    return true;
  }
  if (!seekable) {
    file = spool_stream(file, head, name, settings.spool_directory, err, piped);
    if (!file)
      return false;
  }
  if ((format == image_format::intel_hex || format == image_format::srecord) && !bytes_text &&
      !ascii_text_file(&file, name, settings.spool_directory, err))
    return false;
  switch (format) {
    case image_format::raw:
      *image = read_raw_blocks(file, name, *raw_address, err);
      break;
    case image_format::intel_hex:
      *image = read_intel_hex(file, name, err);
      break;
    case image_format::srecord:
      *image = read_srecord(file, name, err);
      break;
    case image_format::uf2:
      *image = read_uf2(file, name, err);
      break;
    default:
      *image = read_elf(file, name, settings.sections, err);
      break;
  }
  if (!*image)
    return false;
  out->format = format;
  return true;
}

bool open_image(const char* name, image_format requested, const layout_settings& settings, opened_image* out,
                std::string* err) {
  std::unique_ptr<indexed_image> image;
  if (!index_image(name, requested, settings, out, &image, err))
    return false;
  return !image || lay_out_image(name, std::move(image), settings, &out->laid_out, err);
}

}  // namespace ovpack
