#include "image/open_image.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/quoting.h"
#include "image/spooled_input.h"
#include "image/text/utf16_text.h"
#include "platform/file_seek.h"

namespace ovpack {

namespace {

// The first read, enough for every image that does not start with many
// blank lines; past those the reads are larger.
constexpr size_t kHeadSize = 512;
constexpr size_t kBlankReadSize = 64 * 1024;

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

// The image's file while its format is told.
struct image_file {
  FILE* file = nullptr;
  bool standard_input = false;
  // Standard input counts as a pipe even when it is a file: what else the
  // process does with it is not this run's to know.
  bool seekable = false;
  piped_input* piped = nullptr;  // where a pipe's size and digest go, or null
  // What was read to tell the format; from a pipe, all of it, to come first.
  std::string head;
};

bool open_image_file(const char* name, const layout_settings& settings, image_file* in, std::string* err) {
  in->standard_input = strcmp(name, "-") == 0;
  in->file = in->standard_input ? open_standard_input("image", input_buffering::none, err)
                                : open_input("image", name, input_buffering::none, err);
  if (!in->file)
    return false;
  uint64_t size;
  in->seekable = !in->standard_input && file_size(in->file, &size);
  in->piped = !in->seekable && settings.pipes ? &settings.pipes->emplace_back(name) : nullptr;
  return true;
}

// The error line for an image that starts like no format although its
// name promises one; empty when the name promises none.
std::string misnamed_error(const char* name, const std::string& head) {
  const image_format_entry& named = image_format_row(named_image_format(name));
  if (named.id == image_format::raw)
    return "";
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(head.data());
  size_t from = named.text ? text_start(bytes, head.size()) : 0;
  std::string special = named.misnamed ? named.misnamed(name, bytes + from, head.size() - from) : "";
  if (!special.empty())
    return special;
  return "image " + quoted_name(name) + " is named like " + named.title + " but does not start like one (" +
         named.start + "); give --format=raw to pack it raw";
}

// Tells the format of an image asked for as automatic from its first
// bytes, its UTF-16 characters, and its name. *bytes_text: a text told by
// its bytes, which needs no ASCII copy. False with *err, the file closed,
// when the image is refused.
bool tell_format(const char* name, image_file* in, image_format* format, bool* bytes_text, bool* empty,
                 std::string* err) {
  if (!read_head(in->file, name, in->seekable, &in->head, err)) {
    fclose(in->file);
    return false;
  }
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(in->head.data());
  *format = detect_image_format(bytes, in->head.size());
  *bytes_text = *format != image_format::raw;
  if (*format == image_format::raw &&
      !detect_utf16_text(name, bytes, in->head.size(), text_image_format, format, err)) {
    fclose(in->file);
    return false;
  }
  const image_format_entry& told = image_format_row(*format);
  std::string refused = told.refusal ? "image " + quoted_name(name) + " is " + told.title +
                                           ", which is not read: " + told.refusal
                        : *format == image_format::raw ? misnamed_error(name, in->head)
                                                       : "";
  if (!refused.empty()) {
    fclose(in->file);
    *err = refused;
    return false;
  }
  *empty = *format == image_format::raw && in->head.empty();
  return true;
}

// Runs the format's reader on the image, once it is a file the reader can
// read twice: a pipe spooled, a UTF-16 text as its ASCII copy.
bool read_index(const char* name, const image_format_entry& format, bool bytes_text, image_file* in,
                const layout_settings& settings, uint32_t raw_address, std::unique_ptr<indexed_image>* image,
                std::string* err) {
  FILE* file = in->file;
  if (!in->seekable) {
    file = spool_stream(file, in->head, name, settings.spool_directory, err, in->piped,
                        format.id == image_format::raw ? &raw_address : nullptr);
    if (!file)
      return false;
  }
  if (format.text && !bytes_text &&
      !ascii_text_file(&file, name, settings.spool_directory, text_image_format, err))
    return false;
  *image = format.read(file, name, settings, raw_address, err);
  return *image != nullptr;
}

}  // namespace

bool index_image(const char* name, image_format requested, const layout_settings& settings, opened_image* out,
                 std::unique_ptr<indexed_image>* image, std::string* err, const uint32_t* raw_address) {
  out->format = image_format::raw;
  if (requested == image_format::raw && !raw_address && strcmp(name, "-") != 0)
    return true;
  image_file in;
  if (!open_image_file(name, settings, &in, err))
    return false;
  image_format format = requested;
  bool bytes_text = false;
  if (requested == image_format::automatic && !tell_format(name, &in, &format, &bytes_text, &out->empty, err))
    return false;
  if (format == image_format::raw && !raw_address) {
    // Read once, as its bytes come; a file by its name, as it always was.
    if (in.seekable)
      fclose(in.file);
    else
      out->raw_pipe = std::make_unique<piped_raw_image>(in.file, name, in.head, in.piped);
    return true;
  }
  if (!read_index(name, image_format_row(format), bytes_text, &in, settings, raw_address ? *raw_address : 0,
                  image, err))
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
