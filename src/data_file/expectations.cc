#include "data_file/expectations.h"

#include <algorithm>
#include <cstring>

#include "base/io_buffer.h"
#include "base/quoting.h"
#include "base/wording.h"

namespace ovpack {

namespace {

// A text field as the header dump shows it: quoted, with C escapes.
std::string text_value(const char* field, size_t width) {
  std::string text = "\"";
  for (size_t i = 0; i < width && field[i] != '\0'; ++i)
    text += escaped_char(static_cast<unsigned char>(field[i]), '"');
  return text + "\"";
}

// The serial number as it was most likely given: text (-i@), a 32-bit
// number (-i), or, for bytes neither could have written, all 32 in hex.
std::string serial_value(const unsigned char* id) {
  size_t length = strnlen(reinterpret_cast<const char*>(id), 32);
  bool zeros_after = true;
  bool printable = length > 0;
  for (size_t i = 0; i < 32; ++i) {
    if (i < length)
      printable = printable && id[i] >= 0x20 && id[i] <= 0x7E;
    else
      zeros_after = zeros_after && id[i] == 0;
  }
  if (printable && zeros_after && length > 4)
    return text_value(reinterpret_cast<const char*>(id), 32);
  bool number = true;
  for (size_t i = 4; i < 32; ++i)
    number = number && id[i] == 0;
  if (number)
    return hex_number(static_cast<uint32_t>(id[0] | id[1] << 8 | id[2] << 16 | uint32_t{id[3]} << 24), 8);
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < 32; ++i) {
    text += kDigits[id[i] >> 4];
    text += kDigits[id[i] & 15];
  }
  return text;
}

void add_number(verify_result* result, const char* field, uint32_t stored, uint32_t expected, bool hex) {
  if (stored == expected)
    return;
  verify_failure failure{field, hex ? hex_number(stored, 8) : std::to_string(stored),
                         hex ? hex_number(expected, 8) : std::to_string(expected), stored, expected};
  result->failures.push_back(failure);
}

// Compares the printed forms, not the raw bytes, so a target name counts only up to its first zero
// byte. For serial numbers the two are equivalent, as serial_value gives different bytes different
// texts.
void add_text(verify_result* result, const char* field, const std::string& stored,
              const std::string& expected) {
  if (stored == expected)
    return;
  verify_failure failure{field, stored, expected};
  failure.shown_as = verify_failure::kind::text;
  result->failures.push_back(failure);
}

}  // namespace

void check_given_fields(uint32_t given, const ov52_header& expected, verify_result* all) {
  // The fields come before the image's failure, in header field order.
  verify_result fields;
  verify_result* result = &fields;
  const ov52_header& stored = all->header;
  if (given & GIVEN_TARGET_NAME)
    add_text(result, "target_name", text_value(stored.target_name, sizeof stored.target_name),
             text_value(expected.target_name, sizeof expected.target_name));
  if (given & GIVEN_TVSRC)
    add_number(result, "tvsrc_select", stored.tvsrc_select, expected.tvsrc_select, false);
  if (given & GIVEN_VERIFY)
    add_number(result, "verify_select", stored.verify_select, expected.verify_select, false);
  if (given & GIVEN_BUZZER)
    add_number(result, "buzzer_select", stored.buzzer_select, expected.buzzer_select, false);
  // Giving either the serial number or its address sets id_select, so either bit is enough to
  // check it.
  if (given & (GIVEN_SERIAL | GIVEN_SERIAL_ADDRESS))
    add_number(result, "id_select", stored.id_select, expected.id_select, false);
  if (given & GIVEN_PASSWORD)
    add_number(result, "security_select", stored.security_select, expected.security_select, false);
  if (given & GIVEN_PROGRAM_ADDRESS)
    add_number(result, "program_address", stored.program_address.get(), expected.program_address.get(), true);
  if (given & GIVEN_SERIAL_ADDRESS)
    add_number(result, "id_address", stored.id_address.get(), expected.id_address.get(), true);
  if (given & GIVEN_SERIAL)
    add_text(result, "id", serial_value(stored.id), serial_value(expected.id));
  // A password is compared, never shown: the report goes to build logs.
  if ((given & GIVEN_PASSWORD) && memcmp(stored.pass, expected.pass, sizeof stored.pass) != 0) {
    // Both values stay empty, and the kind tells the report that something was withheld.
    verify_failure failure{"pass", "", ""};
    failure.shown_as = verify_failure::kind::secret;
    result->failures.push_back(failure);
  }
  // Without an image failure this is the end of the list, and the fields are simply appended.
  auto image = std::find_if(all->failures.begin(), all->failures.end(), [](const verify_failure& failure) {
    return failure.shown_as == verify_failure::kind::image;
  });
  all->failures.insert(image, fields.failures.begin(), fields.failures.end());
}

image_comparison::image_comparison(image_source* expected, std::vector<std::string> names,
                                   std::optional<uint32_t> address)
    : expected_(expected),
      names_(std::move(names)),
      address_(address),
      buffer_(new unsigned char[io_buffer::kSize]) {}

image_comparison::~image_comparison() = default;

bool image_comparison::start(const ov52_header& header, std::string* err) {
  stored_start_ = header.program_address.get();
  expected_start_ = address_ ? *address_ : stored_start_;
  // Expected bytes below the stored image's start, which only it has.
  while (expected_start_ + expected_size_ < stored_start_) {
    size_t count = 0;
    size_t want = static_cast<size_t>(
        std::min<uint64_t>(io_buffer::kSize, stored_start_ - expected_start_ - expected_size_));
    if (!read_expected(want, &count, err))
      return false;
    if (count == 0) {
      expected_ended_ = true;
      break;
    }
    note_only(expected_start_ + expected_size_, count, false);
    expected_size_ += count;
  }
  return true;
}

void image_comparison::note_differences(uint64_t address, const unsigned char* stored,
                                        const unsigned char* expected, size_t size) {
  if (diff_.both.count == 0)
    diff_.both.start = address;
  diff_.both.count += size;
  if (memcmp(stored, expected, size) == 0)
    return;
  for (size_t i = 0; i < size; ++i) {
    if (stored[i] == expected[i])
      continue;
    if (diff_.differing_in_both == 0)
      diff_.first_in_both = address + i;
    ++diff_.differing_in_both;
  }
}

void image_comparison::note_only(uint64_t address, uint64_t count, bool stored) {
  // Bytes only one image has lie below the higher of the two starts, or
  // above the addresses both have.
  bool below = address < std::max(stored_start_, expected_start_);
  byte_span& span = below ? diff_.below : diff_.above;
  if (span.count == 0)
    span.start = address;
  span.count += count;
  (below ? diff_.below_stored : diff_.above_stored) = stored;
}

// An image read from a pipe or a device has no size to judge it by
// before it is read, and /dev/zero never ends: it is read no further than
// the longest image a data file holds.
bool image_comparison::read_expected(size_t want, size_t* count, std::string* err) {
  if (!expected_->read(buffer_.get(), want, count, err))
    return false;
  if (expected_size_ + *count <= kMaxProgramSize)
    return true;
  *err = "image " + quoted_name(names_.front().c_str()) + " given to --expect is larger than " +
         std::to_string(kMaxProgramSize) + " bytes, the most a data file holds";
  return false;
}

bool image_comparison::take(const unsigned char* block, size_t size, std::string* err) {
  uint64_t at = stored_start_ + compared_;
  size_t done = 0;
  if (at < expected_start_) {
    done = static_cast<size_t>(std::min<uint64_t>(size, expected_start_ - at));
    note_only(at, done, true);
  }
  // The expected image may come in pieces of any length: what it gives is
  // lined up with the stored block until the block is covered or it ends.
  while (done < size && !expected_ended_) {
    size_t count = 0;
    size_t want = std::min(size - done, io_buffer::kSize);
    if (!read_expected(want, &count, err))
      return false;
    if (count == 0) {
      expected_ended_ = true;
      break;
    }
    note_differences(at + done, block + done, buffer_.get(), count);
    expected_size_ += count;
    done += count;
  }
  if (done < size)
    note_only(at + done, size - done, true);
  compared_ += size;
  return true;
}

bool image_comparison::finish(verify_result* result, std::string* err) {
  while (!expected_ended_) {
    size_t count = 0;
    if (!read_expected(io_buffer::kSize, &count, err))
      return false;
    if (count == 0)
      break;
    note_only(expected_start_ + expected_size_, count, false);
    expected_size_ += count;
  }
  if (!expected_->finish(err))
    return false;
  image_difference& diff = diff_;
  diff.count = diff.below.count + diff.differing_in_both + diff.above.count;
  if (diff.count == 0)
    return true;
  // The parts lie in address order: below, both, above.
  diff.first_address = diff.below.count         ? diff.below.start
                       : diff.differing_in_both ? diff.first_in_both
                                                : diff.above.start;
  diff.starts_differ = stored_start_ != expected_start_;
  diff.expected_name = names_.front();
  std::vector<std::string> quoted;
  for (const std::string& name : names_)
    quoted.push_back(quoted_name(name.c_str()));
  verify_failure failure{"image", std::to_string(compared_) + " bytes",
                         std::to_string(expected_size_) + " bytes as in " + listed(quoted, " and "),
                         compared_, expected_size_};
  failure.shown_as = verify_failure::kind::image;
  result->failures.push_back(failure);
  result->image_diff = diff;
  return true;
}

}  // namespace ovpack
