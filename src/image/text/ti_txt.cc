#include "image/text/ti_txt.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "base/quoting.h"
#include "base/wording.h"
#include "image/text/text_input.h"

namespace ovpack {

namespace {

constexpr uint64_t kAddressSpace = uint64_t{1} << 32;
// The most bytes the second pass takes from a data line at a time: a line
// may be of any length, a cursor's record holds a bounded number.
constexpr size_t kChunk = 128;
static_assert(kChunk <= sizeof(text_record::bytes), "a chunk fits the cursor's record");

bool at_line_end(const text_input& in) {
  return in.available() == 0 || in.data()[0] == '\n' || in.data()[0] == '\r';
}

// Where the first pass stands: the input, and the offset where its line
// starts, for the columns of error lines.
struct position {
  text_input* in;
  uint64_t line_start;

  std::string at(size_t ahead) const {
    return in->where(static_cast<size_t>(in->offset() - line_start) + ahead + 1);
  }
};

// Steps past blank lines and the blanks that start a line, to the next
// other character; *line_start follows the line ends.
text_next next_line(text_input* in, uint64_t* line_start, std::string* err) {
  for (;;) {
    if (!in->fill(2, err))
      return text_next::error;
    if (in->available() == 0)
      return text_next::end_of_file;
    char c = in->data()[0];
    if (c == '\n' || c == '\r') {
      in->skip_line_end();
      *line_start = in->offset();
    } else if (c == ' ' || c == '\t') {
      in->advance(1);
    } else {
      return text_next::record;
    }
  }
}

// Why the pair at in->data() is no byte: the digits are not two hex digits
// standing alone.
std::string pair_error(const position& p) {
  const char* text = p.in->data();
  size_t have = p.in->available();
  if (hex_digit_value(text[0]) < 0)
    return p.at(0) + ": " + character_text(static_cast<unsigned char>(text[0])) + " is not a hex digit";
  if (have >= 2 && text[1] != ' ' && text[1] != '\t' && text[1] != '\n' && text[1] != '\r' &&
      hex_digit_value(text[1]) < 0)
    return p.at(1) + ": " + character_text(static_cast<unsigned char>(text[1])) + " is not a hex digit";
  if (have < 2 || hex_digit_value(text[1]) < 0)
    return p.at(0) + ": a byte of one hex digit, '" + text[0] + "': each byte is two hex digits (0" +
           text[0] + ")";
  return p.at(2) + ": a third hex digit after '" + std::string(text, 2) +
         "': each byte is two hex digits, and a blank separates two bytes";
}

// Decodes the byte pairs of a data line from in->data(), at most max of
// them, into out; *count is how many. Stops at the line end or the end of
// the file, not stepped past, or after the max-th byte and the blanks
// after it. False with *err where the line holds anything else; where is
// the first pass's position, null in the second pass, whose index was made
// from the same lines: there a fault means the file changed.
bool decode_pairs(text_input* in, const uint64_t* line_start, unsigned char* out, size_t max, size_t* count,
                  std::string* err) {
  *count = 0;
  while (*count < max) {
    if (!in->skip_blanks(err) || !in->fill(3, err))
      return false;
    if (at_line_end(*in))
      return true;
    const char* text = in->data();
    size_t have = in->available();
    int value = have >= 2 ? hex_pair_value(text) : -1;
    if (value < 0 || (have >= 3 && hex_digit_value(text[2]) >= 0)) {
      *err = line_start ? pair_error({in, *line_start}) : changed_error(in->name());
      return false;
    }
    out[(*count)++] = static_cast<unsigned char>(value);
    in->advance(2);
  }
  return in->skip_blanks(err);
}

// Reads the address line at in->data(), where its '@' stands.
bool read_address(const position& p, uint64_t* address, std::string* err) {
  text_input* in = p.in;
  const std::string mark = p.at(0);
  in->advance(1);
  uint64_t value = 0;
  size_t digits = 0;
  for (;;) {
    if (!in->fill(1, err))
      return false;
    int digit = in->available() > 0 ? hex_digit_value(in->data()[0]) : -1;
    if (digit < 0)
      break;
    value = value << 4 | static_cast<unsigned>(digit);
    if (value >= kAddressSpace) {
      *err = in->where() + ": the address after '@' lies at or beyond 4 GiB (it has more than 32 bits)";
      return false;
    }
    in->advance(1);
    ++digits;
  }
  if (digits == 0) {
    *err = mark + ": '@' without an address: an address line is '@' and hex digits (@8000)";
    return false;
  }
  if (!in->skip_blanks(err))
    return false;
  if (!at_line_end(*in)) {
    *err = p.at(0) + ": " + character_text(static_cast<unsigned char>(in->data()[0])) +
           " follows the address; an address line holds '@' and hex digits alone, the data goes on the "
           "lines after it";
    return false;
  }
  *address = value;
  return true;
}

// The data line at in->data(): its bytes are indexed from *address on,
// which moves past them.
bool index_data_line(const position& p, uint64_t* address, block_list* blocks, std::string* err) {
  text_input* in = p.in;
  const uint64_t line = in->line();
  const uint64_t first = *address;
  uint64_t total = 0;
  unsigned char scratch[kChunk];
  size_t count;
  do {
    if (!decode_pairs(in, &p.line_start, scratch, kChunk, &count, err))
      return false;
    total += count;
  } while (count == kChunk && !at_line_end(*in));
  if (first + total > kAddressSpace) {
    *err = line_place(in->name(), line) + ": data at " + address_text(first) + ".." +
           address_text(first + total - 1) + " lies at or beyond 4 GiB";
    return false;
  }
  if (!blocks->empty() && blocks->back().end() == first)
    blocks->back().length += total;
  else
    blocks->push_back({first, total, p.line_start, line});
  *address = first + total;
  return true;
}

// After the 'q' of line end_line: blank lines and Ctrl-Z marks are as
// nothing; other text is left out with a warning.
bool after_end(text_input* in, uint64_t end_line, std::vector<std::string>* warnings, std::string* err) {
  uint64_t line_start = 0;
  for (;;) {
    text_next next = next_line(in, &line_start, err);
    if (next == text_next::error)
      return false;
    if (next == text_next::end_of_file)
      return true;
    if (in->data()[0] != '\x1A') {
      warnings->push_back(in->where() + ": text follows the 'q' that ends the file on line " +
                          std::to_string(end_line) + "; it " + either("is", "would be") +
                          " ignored (remove it; if it is a second file's data, remove the 'q' before it)");
      return true;
    }
    in->advance(1);
  }
}

// The first pass: checks every line and indexes the data in blocks of
// consecutive addresses, in file order.
bool index_ti_txt(text_input* in, block_list* blocks, std::vector<std::string>* warnings, std::string* err) {
  if (!in->fill(3, err))
    return false;
  if (in->available() >= 3 && memcmp(in->data(), "\xEF\xBB\xBF", 3) == 0)
    in->advance(3);
  position p{in, in->offset()};
  uint64_t address = 0;
  bool addressed = false;
  uint64_t last_line = 0;
  for (;;) {
    text_next next = next_line(in, &p.line_start, err);
    if (next == text_next::error)
      return false;
    if (next == text_next::end_of_file)
      break;
    const char c = in->data()[0];
    const uint64_t line = in->line();
    if (c == 'q' || c == 'Q') {
      in->advance(1);
      return after_end(in, line, warnings, err);
    }
    bool read = false;
    if (c == '@') {
      read = read_address(p, &address, err);
      addressed = true;
    } else if (hex_digit_value(c) < 0) {
      *err = p.at(0) + ": " + character_text(static_cast<unsigned char>(c)) +
             " where a line starts with '@' and an address, hex digits or 'q'";
    } else if (!addressed) {
      *err = in->where() +
             ": data before the first address line; a TI-TXT file starts with '@' and the address of its "
             "first byte (@8000)";
    } else {
      read = index_data_line(p, &address, blocks, err);
    }
    if (!read)
      return false;
    last_line = line;
  }
  *err = "image " + quoted_name(in->name()) + ": no end line 'q'" +
         (last_line != 0 ? " after line " + std::to_string(last_line) : "") +
         "; a file cut short looks the same (if the file is whole, end it with a line 'q')";
  return false;
}

// The second pass: the bytes of the data lines from the cursor's place,
// the address lines within a block stepped over (a block goes on across
// one only where it names the address the data had reached). At most max
// bytes, of one line; *line is that line.
bool read_data_line(text_input* in, uint64_t* line, unsigned char* out, size_t max, size_t* count,
                    std::string* err) {
  for (;;) {
    if (skip_blank_lines(in, err) != text_next::record) {
      if (err->empty())
        *err = changed_error(in->name());
      return false;
    }
    char c = in->data()[0];
    if (c != '@')
      break;
    while (in->fill(1, err) && !at_line_end(*in))
      in->advance(1);
    if (!err->empty())
      return false;
  }
  if (hex_digit_value(in->data()[0]) < 0) {
    *err = changed_error(in->name());
    return false;
  }
  *line = in->line();
  return decode_pairs(in, nullptr, out, max, count, err);
}

bool read_ti_txt_data(text_input* in, text_record* record, std::string* err) {
  size_t count;
  if (!read_data_line(in, &record->line, record->bytes, kChunk, &count, err))
    return false;
  record->count = static_cast<unsigned>(count);
  record->data = record->bytes;
  return true;
}

// The fast path of the second pass: whole lines straight into out.
bool read_ti_txt_run(text_input* in, uint64_t* line, unsigned char* out, size_t size, size_t* produced,
                     std::string* err) {
  while (*produced < size) {
    size_t count;
    if (!read_data_line(in, line, out + *produced, size - *produced, &count, err))
      return false;
    *produced += count;
  }
  return true;
}

class ti_txt_image : public file_image {
 public:
  using file_image::file_image;
  std::unique_ptr<block_cursor> cursor() override {
    return std::make_unique<text_cursor>(file(), name(), read_ti_txt_data, read_ti_txt_run);
  }
};

}  // namespace

bool starts_like_ti_txt(const unsigned char* head, size_t size) {
  if (size < 2 || head[0] != '@' || !hex_digit_at(head, size, 1))
    return false;
  size_t i = 2;
  while (hex_digit_at(head, size, i))
    ++i;
  return i == size || head[i] == ' ' || head[i] == '\t' || head[i] == '\n' || head[i] == '\r';
}

std::unique_ptr<indexed_image> read_ti_txt(FILE* file, const char* name, std::string* err) {
  auto image = std::make_unique<ti_txt_image>(file, name);
  text_input in(file, name);
  try {
    if (!index_ti_txt(&in, &image->blocks, &image->warnings, err))
      return nullptr;
  } catch (const std::bad_alloc&) {
    // Address lines that scatter the data cost a block each: say how far
    // the index got.
    *err = in.where() + ": out of memory for the index of its data: " + std::to_string(image->blocks.size()) +
           " blocks of scattered lines so far, " + std::to_string(sizeof(data_block)) +
           " bytes each (allow the process more memory)";
    return nullptr;
  }
  return image;
}

}  // namespace ovpack
