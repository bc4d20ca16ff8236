#include "image/text/text_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/quoting.h"
#include "image/word_addresses.h"
#include "platform/file_seek.h"

namespace ovpack {

namespace {

// One read call per 128 KiB of text, except in a file's first 256 KiB,
// read 16 KiB at a time: a small image's text then touches 4 pages of the
// buffer, not 32, and a large one still costs few system calls.
constexpr size_t kBufferSize = size_t{1} << 17;
constexpr size_t kHeadBlockSize = size_t{1} << 14;
constexpr uint64_t kHeadSize = uint64_t{1} << 18;
// After a jump, reads start at 4 KiB and double.
constexpr size_t kJumpBlockSize = size_t{1} << 12;
static_assert(kJumpBlockSize > 2 * text_input::kWindow, "a refill always gains bytes");
// The decoder reads whole vectors past the last digit.
static_assert(kBufferSize <= io_buffer::kSize && io_buffer::kSlack >= 32, "the run's buffer holds a window");

}  // namespace

unsigned char byte_sum(const unsigned char* bytes, size_t count) {
  // Bytes summed pairwise into 16-bit lanes cannot carry out of them for
  // records of up to 520 bytes; one multiply then adds the four lanes.
  uint64_t lanes = 0;
  for (size_t i = 0; i < count; i += 8) {
    uint64_t word;
    memcpy(&word, bytes + i, sizeof word);
    lanes += (word & 0x00FF00FF00FF00FF) + ((word >> 8) & 0x00FF00FF00FF00FF);
  }
  return static_cast<unsigned char>((lanes * 0x0001000100010001) >> 48);
}

std::string character_text(unsigned char c) {
  char text[8];
  if (c >= 0x20 && c < 0x7F && c != '\'')
    snprintf(text, sizeof text, "'%c'", c);
  else
    snprintf(text, sizeof text, "'\\%03o'", c);
  return text;
}

text_input::text_input(FILE* file, const char* name) : file_(file), name_(name), next_block_(kBufferSize) {}

void text_input::seek(uint64_t offset, uint64_t line) {
  line_ = line;
  line_start_ = offset;
  // Blocks in the file's order mostly start in the bytes already buffered.
  uint64_t buffered = file_end_ - end_;
  if (offset >= buffered && offset <= file_end_) {
    begin_ = static_cast<size_t>(offset - buffered);
    return;
  }
  begin_ = end_ = 0;
  file_end_ = offset;
  at_eof_ = false;
  // A jump may be one of many to small blocks out of the file's order:
  // read little until the reading goes on.
  next_block_ = kJumpBlockSize;
}

bool text_input::refill(size_t n, std::string* err) {
  char* buffer = reinterpret_cast<char*>(buffer_.data());
  memmove(buffer, buffer + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  // Another text_input may have moved the shared file's position.
  if (!seek_file(file_, file_end_)) {
    *err = read_error("image", name_, errno);
    return false;
  }
  size_t block = std::min(next_block_, file_end_ < kHeadSize ? kHeadBlockSize : kBufferSize);
  next_block_ = std::min(2 * next_block_, kBufferSize);
  while (end_ < n) {
    size_t got = fread(buffer + end_, 1, block - end_, file_);
    end_ += got;
    file_end_ += got;
    if (got == 0) {
      if (ferror(file_)) {
        *err = read_error("image", name_, errno);
        return false;
      }
      at_eof_ = true;
      break;
    }
  }
  return true;
}

bool text_input::skip_blanks(std::string* err) {
  for (;;) {
    if (!fill(1, err))
      return false;
    if (available() == 0 || (data()[0] != ' ' && data()[0] != '\t'))
      return true;
    advance(1);
  }
}

namespace {

// Whether next, the block after block in the file, starts half of block's
// length on, both of whole 16-bit words, on the line after block's; each
// block then is one record, as no two such records join.
bool half_length_step(const data_block& block, const data_block& next) {
  return next.origin == block.origin + 1 && block.length % 2 == 0 && next.length % 2 == 0 &&
         uint64_t{next.address} == block.address + block.length / 2;
}

}  // namespace

record_steps half_length_steps(const block_list& blocks) {
  record_steps found;
  for (size_t i = 1; i < blocks.size(); ++i) {
    ++found.pairs;
    found.steps += half_length_step(blocks[i - 1], blocks[i]);
  }
  return found;
}

std::string word_address_advice(const data_block& a, const data_block& b, const record_steps& file) {
  const data_block& first = a.origin < b.origin ? a : b;
  const data_block& second = a.origin < b.origin ? b : a;
  if (!half_length_step(first, second) || file.steps < 2 || 2 * file.steps < file.pairs)
    return "";
  return std::string("the records advance by half their length, as in a file of 16-bit word addresses: ") +
         kByteAddressedHex;
}

std::string line_place(const char* name, uint64_t line) {
  return "image " + quoted_name(name) + " line " + std::to_string(line);
}

std::string text_input::where() const {
  return line_place(name_, line_);
}

std::string text_input::where(size_t column) const {
  return where() + " column " + std::to_string(column);
}

bool text_input::decode_record(size_t mark_length, size_t bytes, int count, unsigned char* out,
                               std::string* err) {
  size_t digits = 2 * bytes;
  size_t length = mark_length + digits;
  if (!fill(length + 1, err))
    return false;
  const char* text = data();
  size_t column = static_cast<size_t>(offset() - line_start_);
  unsigned ignored = 0;
  bool ends = available() == length || (available() > length && hex_digit_value(text[length]) < 0);
  if (available() >= length && ends && decode_hex_sum(text + mark_length, bytes, out, &ignored)) {
    advance(length);
    if (!skip_blanks(err))
      return false;
    if (available() == 0 || data()[0] == '\n' || data()[0] == '\r')
      return true;
    *err = where(static_cast<size_t>(offset() - line_start_) + 1) + ": " +
           character_text(static_cast<unsigned char>(data()[0])) + " follows the record";
    return false;
  }
  // Malformed: name the first character that is not a hex digit, or say
  // how many digits the record holds.
  size_t i = mark_length;
  while (i < available() && hex_digit_value(text[i]) >= 0)
    ++i;
  size_t found = i - mark_length;
  if (i < available() && text[i] != '\n' && text[i] != '\r' && text[i] != ' ' && text[i] != '\t') {
    *err = where(column + i + 1) + ": " + character_text(static_cast<unsigned char>(text[i])) +
           " is not a hex digit";
    return false;
  }
  *err = where() + ": " + (count >= 0 ? "count " + hex_byte(static_cast<unsigned>(count)) : "a record") +
         " calls for " + std::to_string(digits) + " hex digits, the record has " + std::to_string(found);
  return false;
}

size_t record_before_ctrl_z(const text_input& in, size_t mark_length, size_t bytes, unsigned char* out) {
  const char* text = in.data();
  size_t have = in.available();
  size_t at = mark_length + 2 * bytes;
  while (at < have && (text[at] == ' ' || text[at] == '\t'))
    ++at;
  if (at >= have || text[at] != '\x1A')
    return 0;
  for (size_t i = 0; i < bytes; ++i) {
    int value = hex_pair_value(text + mark_length + 2 * i);
    if (value < 0)
      return 0;
    out[i] = static_cast<unsigned char>(value);
  }
  memset(out + bytes, 0, (8 - bytes % 8) % 8);
  return at;
}

text_next skip_blank_lines(text_input* in, std::string* err) {
  for (;;) {
    if (!in->fill(2, err))
      return text_next::error;
    if (in->available() == 0)
      return text_next::end_of_file;
    char c = in->data()[0];
    if (c == '\n' || c == '\r')
      in->skip_line_end();
    else if (c == ' ' || c == '\t')
      in->advance(1);
    else
      return text_next::record;
  }
}

bool read_record_run(text_input* in, size_t max_record_length, run_decoder decode, uint64_t* line,
                     unsigned char* out, size_t size, size_t* produced, std::string* err) {
  for (;;) {
    if (!in->fill(text_input::kWindow, err))
      return false;
    // The slow reader leaves a record's line end behind.
    if (in->skip_line_end())
      continue;
    const char* start = in->data();
    const char* limit = in->run_limit(max_record_length);
    const char* p = start;
    data_run run{out, size, text_cursor::kDirectRoom, *produced, 0, 0};
    decode(&p, limit, &run);
    if (run.produced != *produced)
      *line = in->line() + run.last_line;
    *produced = run.produced;
    in->advance_lines(static_cast<size_t>(p - start), run.lines);
    return true;
  }
}

std::string changed_error(const char* name) {
  return "image " + quoted_name(name) + " changed while it was being read";
}

std::string hex_byte(unsigned value) {
  char text[8];
  snprintf(text, sizeof text, "0x%02x", value);
  return text;
}

bool text_cursor::seek(const data_block& block, uint64_t skip, std::string* err) {
  in_.seek(block.offset, block.origin);
  for (;;) {
    if (!next_data(err))
      return false;
    if (skip < left_) {
      next_ += static_cast<size_t>(skip);
      left_ -= static_cast<size_t>(skip);
      return true;
    }
    skip -= left_;
  }
}

bool text_cursor::read(unsigned char* data, size_t size, std::string* err) {
  while (size > 0) {
    if (left_ == 0 && size >= kDirectRoom) {
      size_t produced = 0;
      if (!read_direct_(&in_, &record_.line, data, size, &produced, err))
        return false;
      data += produced;
      size -= produced;
      if (produced > 0)
        continue;
    }
    if (left_ == 0 && !next_data(err))
      return false;
    size_t n = std::min(size, left_);
    memcpy(data, record_.data + next_, n);
    data += n;
    size -= n;
    next_ += n;
    left_ -= n;
  }
  return true;
}

std::string text_cursor::place() const {
  return "line " + std::to_string(record_.line);
}

bool text_cursor::next_data(std::string* err) {
  if (!read_data_(&in_, &record_, err))
    return false;
  next_ = 0;
  left_ = record_.count;
  return true;
}

}  // namespace ovpack
