#include "data_file/extract.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/quoting.h"
#include "base/wording.h"
#include "image/text/record_writer.h"
#include "platform/line_end.h"

namespace ovpack {

namespace {

// Text is handed to the file in pieces this large: few system calls, and
// little memory for an image of any size.
constexpr size_t kFlushSize = 1 << 18;

// The S0 record names the data file, not the folder it was read from: the
// same data file gives the same S-record file wherever it lies.
std::string base_name(const char* path) {
  const char* base = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\')
      base = p + 1;
  }
  return base;
}

// What the formats --extract writes are called in its error lines: "raw,
// ihex or srec" and the like, one field of each writable row; a row
// whose field is empty (no suffix chooses TI-TXT) is left out.
std::string writable(std::string (*word)(const image_format_entry& row)) {
  std::vector<std::string> words;
  for (const image_format_entry& row : image_formats()) {
    std::string text = row.extract ? word(row) : "";
    if (!text.empty())
      words.push_back(text);
  }
  return listed(words, " or ");
}

}  // namespace

bool extract_format_of(const char* output, image_format requested, image_format* format, std::string* err) {
  if (requested != image_format::automatic) {
    if (image_format_row(requested).extract) {
      *format = requested;
      return true;
    }
    *err = "--extract writes " + writable([](const image_format_entry& r) { return std::string(r.name); }) +
           ", not " + image_format_name(requested) + ": give " +
           writable([](const image_format_entry& r) { return "--format=" + std::string(r.name); });
    return false;
  }
  image_format named = named_image_format(output);
  if (!image_format_row(named).extract) {
    *err = "--extract writes " +
           writable([](const image_format_entry& r) { return std::string(r.extract->kind); }) + ", and " +
           quoted_name(output) + " is named like " + image_format_title(named) + ": name it " +
           writable([](const image_format_entry& r) {
             return std::string(r.extract->suffix ? r.extract->suffix : "");
           }) +
           ", or give --format=raw";
    return false;
  }
  *format = named;
  return true;
}

// Sees the image as verify reads it and writes it out: no more than the
// program_size bytes the header stores, as the chosen format.
class image_extractor::writer : public image_observer {
 public:
  writer(const extract_request& request, image_format format) : request_(request), format_(format) {}

  bool open(std::string* err) { return out_.open(request_.output, err); }

  bool start(const ov52_header& header, std::string*) override {
    remaining_ = header.program_size.get();
    record_layout layout;
    layout.address = header.program_address.get();
    layout.size = remaining_;
    layout.record_size = request_.record_size;
    layout.line_end = native_line_end();
    // A layout no record can hold is reported once the file is known to be
    // intact: a damaged header's numbers are no reason to blame the format.
    const extract_writer* records = image_format_row(format_).extract;
    if (records && records->layout_error) {
      layout_error_ = records->layout_error(layout);
      if (layout_error_.empty())
        records_ = records->open(layout, base_name(request_.data_file));
    }
    return true;
  }

  bool take(const unsigned char* block, size_t size, std::string* err) override {
    if (!layout_error_.empty())
      return true;
    size_t count = static_cast<size_t>(std::min<uint64_t>(size, remaining_));
    remaining_ -= count;
    if (!records_)
      return count == 0 || write(block, count, err);
    records_->add(block, count, &text_);
    return text_.size() < kFlushSize || flush(err);
  }

  bool finish(verify_result* result, std::string* err) override {
    if (!result->failures.empty())
      return true;
    if (!layout_error_.empty()) {
      *err = "cannot extract the image of data file " + quoted_name(request_.data_file) + " as " +
             image_format_title(format_) + ": " + layout_error_;
      return false;
    }
    if (records_)
      records_->finish(&text_);
    return flush(err) && out_.finish(err);
  }

  bool replaceable(std::string* err) { return out_.replaceable(err); }
  bool commit(std::string* err) { return out_.commit(err); }
  bool in_place() const { return out_.in_place(); }
  void abandon() { out_.abandon(); }
  uint64_t written() const { return written_; }

 private:
  bool write(const void* data, size_t size, std::string* err) {
    written_ += size;
    return out_.write(data, size, err);
  }

  bool flush(std::string* err) {
    bool ok = text_.empty() || write(text_.data(), text_.size(), err);
    text_.clear();
    return ok;
  }

  const extract_request& request_;
  image_format format_;
  output_file out_;
  std::string layout_error_;
  std::unique_ptr<record_writer> records_;  // null: the bytes as they are
  std::string text_;
  uint64_t remaining_ = 0;
  uint64_t written_ = 0;
};

image_extractor::image_extractor() = default;
image_extractor::~image_extractor() = default;

verify_status image_extractor::run(const extract_request& request, image_format format, verify_result* result,
                                   std::string* err) {
  writer_ = std::make_unique<writer>(request, format);
  // The output is checked before a large data file is read for nothing.
  if (!writer_->open(err))
    return verify_status::unreadable;
  verify_options options;
  options.file_digest = request.file_digest;
  options.observer = writer_.get();
  verify_status status = verify_data_file(request.data_file, options, result, err);
  if (status != verify_status::ok)
    writer_->abandon();
  return status;
}

uint64_t image_extractor::written() const {
  return writer_ ? writer_->written() : 0;
}

bool image_extractor::commit(std::string* err) {
  return writer_->commit(err);
}

bool image_extractor::replaceable(std::string* err) {
  return writer_->replaceable(err);
}

bool image_extractor::in_place() const {
  return writer_ && writer_->in_place();
}

void image_extractor::abandon() {
  if (writer_)
    writer_->abandon();
}

}  // namespace ovpack
