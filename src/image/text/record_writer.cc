#include "image/text/record_writer.h"

#include <algorithm>
#include <cstring>

#include "image/image_layout.h"

namespace ovpack {

namespace {

constexpr uint64_t kAddressSpace = uint64_t{1} << 32;
constexpr size_t kLargestHexRecord = 255;  // the count byte's largest value
constexpr uint64_t kHexSegment = 0x10000;  // what a type 00 record's 16-bit address reaches

// The two upper-case digits of every byte value, so that a byte's digits
// are one two-character copy: the loops below run for every byte of
// images of hundreds of megabytes.
struct digit_pairs {
  char text[512];
};

constexpr digit_pairs make_digit_pairs() {
  constexpr char kDigits[] = "0123456789ABCDEF";
  digit_pairs pairs{};
  for (unsigned value = 0; value < 256; ++value) {
    pairs.text[2 * value] = kDigits[value >> 4];
    pairs.text[2 * value + 1] = kDigits[value & 0xF];
  }
  return pairs;
}

constexpr digit_pairs kDigitPairs = make_digit_pairs();

inline char* put_byte(char* out, unsigned value) {
  memcpy(out, kDigitPairs.text + 2 * (value & 0xFF), 2);
  return out + 2;
}

inline char* put_bytes(char* out, const unsigned char* bytes, size_t count, unsigned* sum) {
  unsigned total = *sum;
  for (size_t i = 0; i < count; ++i) {
    memcpy(out + 2 * i, kDigitPairs.text + 2 * bytes[i], 2);
    total += bytes[i];
  }
  *sum = total;
  return out + 2 * count;
}

inline char* put_line_end(char* out, const std::string& line_end) {
  memcpy(out, line_end.data(), line_end.size());
  return out + line_end.size();
}

// Room for count more characters at the end of text, written in place: a
// run of lines costs one resize rather than one append a line.
char* grow(std::string* text, size_t count) {
  const size_t old = text->size();
  text->resize(old + count);
  return text->data() + old;
}

size_t hex_line_length(size_t count, const std::string& line_end) {
  return 11 + 2 * count + line_end.size();
}

char* hex_line(char* out, unsigned type, uint64_t address, const unsigned char* data, size_t count,
               const std::string& line_end) {
  const unsigned high = (address >> 8) & 0xFF;
  const unsigned low = address & 0xFF;
  unsigned sum = static_cast<unsigned>(count) + high + low + type;
  *out++ = ':';
  out = put_byte(out, static_cast<unsigned>(count));
  out = put_byte(out, high);
  out = put_byte(out, low);
  out = put_byte(out, type);
  out = put_bytes(out, data, count, &sum);
  out = put_byte(out, 0x100 - (sum & 0xFF));
  return put_line_end(out, line_end);
}

size_t srecord_line_length(unsigned width, size_t count, const std::string& line_end) {
  return 6 + 2 * (width + count) + line_end.size();
}

char* srecord_line(char* out, char type, unsigned width, uint64_t address, const unsigned char* data,
                   size_t count, const std::string& line_end) {
  const unsigned length = width + static_cast<unsigned>(count) + 1;
  unsigned sum = length;
  *out++ = 'S';
  *out++ = type;
  out = put_byte(out, length);
  for (unsigned shift = 8 * width; shift > 0;) {
    shift -= 8;
    const unsigned byte = (address >> shift) & 0xFF;
    sum += byte;
    out = put_byte(out, byte);
  }
  out = put_bytes(out, data, count, &sum);
  out = put_byte(out, ~sum);
  return put_line_end(out, line_end);
}

// The Intel HEX records: type 00 records' addresses hold 16 bits, so a
// record ends where the address reaches the next 64 KiB (readers differ on
// a record that runs on: some wrap it to the segment's start) and the
// segment after it begins with a type 04 record.
struct hex_format {
  const std::string& line_end;
  uint32_t* upper;

  static uint64_t segment_room(uint64_t address) { return kHexSegment - (address & (kHexSegment - 1)); }
  size_t line_length(size_t count) const { return hex_line_length(count, line_end); }
  void enter(uint64_t address, std::string* text) const {
    const auto bits = static_cast<uint32_t>(address >> 16);
    if (bits == *upper)
      return;
    *upper = bits;
    const unsigned char data[2] = {static_cast<unsigned char>(bits >> 8), static_cast<unsigned char>(bits)};
    hex_line(grow(text, line_length(2)), 4, 0, data, 2, line_end);
  }
  char* line(char* out, uint64_t address, const unsigned char* data, size_t count) const {
    return hex_line(out, 0, address, data, count, line_end);
  }
};

// The S-records: one address width for the whole image, and no segments.
struct srecord_format {
  const std::string& line_end;
  unsigned width;

  static uint64_t segment_room(uint64_t) { return kAddressSpace; }
  size_t line_length(size_t count) const { return srecord_line_length(width, count, line_end); }
  void enter(uint64_t, std::string*) const {}
  char* line(char* out, uint64_t address, const unsigned char* data, size_t count) const {
    return srecord_line(out, static_cast<char>('0' + width - 1), width, address, data, count, line_end);
  }
};

// Writes count bytes at s->address as records of s->record_size, the last
// maybe shorter; they lie in one segment.
template <typename Format>
void write_run(record_stream* s, const Format& format, const unsigned char* data, size_t count,
               std::string* text) {
  format.enter(s->address, text);
  const size_t full = count / s->record_size;
  const size_t rest = count % s->record_size;
  char* out =
      grow(text, full * format.line_length(s->record_size) + (rest > 0 ? format.line_length(rest) : 0));
  for (size_t i = 0; i < full; ++i) {
    out = format.line(out, s->address, data, s->record_size);
    s->address += s->record_size;
    data += s->record_size;
  }
  if (rest > 0) {
    format.line(out, s->address, data, rest);
    s->address += rest;
  }
}

// Records straight from the bytes given wherever whole ones are there, and
// the bytes of a record begun kept for the next call.
template <typename Format>
void stream_bytes(record_stream* s, const Format& format, const unsigned char* data, size_t size,
                  std::string* text) {
  while (size > 0) {
    const uint64_t room = format.segment_room(s->address);
    const size_t record = static_cast<size_t>(std::min<uint64_t>(s->record_size, room));
    if (s->pending > 0 || size < record) {
      const size_t take = std::min(record - s->pending, size);
      memcpy(s->bytes + s->pending, data, take);
      s->pending += take;
      data += take;
      size -= take;
      if (s->pending == record) {
        s->pending = 0;
        write_run(s, format, s->bytes, record, text);
      }
      continue;
    }
    // Up to the end of the segment, or the last whole record given.
    size_t run = static_cast<size_t>(std::min<uint64_t>(size, room));
    if (run < room)
      run -= run % s->record_size;
    write_run(s, format, data, run, text);
    data += run;
    size -= run;
  }
}

// The record's bytes as the format's count byte holds them, whatever the
// layout gives: a writer never reads or writes past its record.
size_t clamped(size_t record_size, size_t largest) {
  return std::clamp<size_t>(record_size, 1, largest);
}

bool runs_past_4_gib(const record_layout& layout) {
  return layout.size > kAddressSpace - layout.address;
}

std::string past_4_gib_error(const record_layout& layout) {
  std::string text = "the image of ";
  text += std::to_string(layout.size);
  text += " bytes at ";
  text += address_text(layout.address);
  text += " runs past address 0xffffffff";
  return text;
}

std::string record_size_error(size_t record_size, const char* record, size_t largest) {
  std::string text = "the record size is ";
  text += std::to_string(record_size);
  text += ", and ";
  text += record;
  text += " holds 1 to ";
  text += std::to_string(largest);
  text += " data bytes";
  return text;
}

// The narrowest address width that holds every address of the image; an
// empty image's only address is its start, in the start record.
unsigned srecord_width(const record_layout& layout) {
  const uint64_t last = layout.address + (layout.size > 0 ? layout.size - 1 : 0);
  return last <= 0xFFFF ? 2 : last <= 0xFFFFFF ? 3 : 4;
}

// The count byte counts the address, the data and the checksum.
size_t largest_srecord(unsigned width) {
  return 255 - width - 1;
}

}  // namespace

record_stream::record_stream(const record_layout& layout, size_t largest_record)
    : address(layout.address),
      record_size(clamped(layout.record_size, largest_record)),
      line_end(layout.line_end) {}

std::string intel_hex_layout_error(const record_layout& layout) {
  if (runs_past_4_gib(layout))
    return past_4_gib_error(layout);
  if (layout.record_size == 0 || layout.record_size > kLargestHexRecord)
    return record_size_error(layout.record_size, "an Intel HEX record", kLargestHexRecord);
  return {};
}

std::string srecord_layout_error(const record_layout& layout) {
  if (runs_past_4_gib(layout))
    return past_4_gib_error(layout);
  const unsigned width = srecord_width(layout);
  const size_t largest = largest_srecord(width);
  if (layout.record_size == 0 || layout.record_size > largest) {
    const char* record = width == 2 ? "an S1 record" : width == 3 ? "an S2 record" : "an S3 record";
    return record_size_error(layout.record_size, record, largest);
  }
  return {};
}

intel_hex_writer::intel_hex_writer(const record_layout& layout) : stream_(layout, kLargestHexRecord) {}

void intel_hex_writer::add(const unsigned char* data, size_t size, std::string* text) {
  stream_bytes(&stream_, hex_format{stream_.line_end, &upper_}, data, size, text);
}

void intel_hex_writer::finish(std::string* text) {
  if (stream_.pending > 0) {
    const size_t count = stream_.pending;
    stream_.pending = 0;
    write_run(&stream_, hex_format{stream_.line_end, &upper_}, stream_.bytes, count, text);
  }
  hex_line(grow(text, hex_line_length(0, stream_.line_end)), 1, 0, nullptr, 0, stream_.line_end);
}

srecord_writer::srecord_writer(const record_layout& layout, const std::string& header_text)
    : stream_(layout, largest_srecord(srecord_width(layout))),
      start_(layout.address),
      width_(srecord_width(layout)) {
  const size_t count = std::min(header_text.size(), largest_srecord(2));
  header_.resize(srecord_line_length(2, count, stream_.line_end));
  srecord_line(header_.data(), '0', 2, 0, reinterpret_cast<const unsigned char*>(header_text.data()), count,
               stream_.line_end);
}

void srecord_writer::add(const unsigned char* data, size_t size, std::string* text) {
  if (!header_.empty()) {
    text->append(header_);
    header_.clear();
  }
  stream_bytes(&stream_, srecord_format{stream_.line_end, width_}, data, size, text);
}

void srecord_writer::finish(std::string* text) {
  add(nullptr, 0, text);
  if (stream_.pending > 0) {
    const size_t count = stream_.pending;
    stream_.pending = 0;
    write_run(&stream_, srecord_format{stream_.line_end, width_}, stream_.bytes, count, text);
  }
  // The start record holds the image's first address, in the data records' width.
  const size_t length = srecord_line_length(width_, 0, stream_.line_end);
  srecord_line(grow(text, length), static_cast<char>('0' + 11 - width_), width_, start_, nullptr, 0,
               stream_.line_end);
}

}  // namespace ovpack
