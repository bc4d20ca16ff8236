// Support for the image format tests: fixtures made with the tools of the
// field (objcopy, srec_cat, the GNU assembler and linker), and the image
// bytes as the tool's readers produce them, to compare with what those
// tools make of the same files.
#ifndef OVPACK_TESTS_IMAGE_TEST_SUPPORT_H_
#define OVPACK_TESTS_IMAGE_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "base/wording.h"
#include "image/open_image.h"
#include "test_util.h"
#include "text_records.h"

using namespace ovpack;

#define SKIP_WITHOUT(tool)                                                    \
  do {                                                                        \
    if (!have_tool(tool))                                                     \
      GTEST_SKIP() << tool << " is not installed (Debian: see scripts/test)"; \
  } while (0)

// Runs a shell command; its output goes to the test log.
inline void shell(const std::string& command) {
  ASSERT_EQ(0, system(command.c_str())) << command;
}

// Warning lines as a run without --strict prints them.
inline std::vector<std::string> as_warned(const std::vector<std::string>& lines) {
  std::vector<std::string> texts;
  for (const std::string& line : lines)
    texts.push_back(in_tense(line, false));
  return texts;
}

inline std::string hex_text(uint64_t value) {
  char text[24];
  snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// The readers' fast path starts only records that lie more than a longest
// record (523 bytes) before the end of what is buffered, so a fault at the
// end of a small file never reaches it. Each case of the malformed-file
// tables is therefore also run after valid records (the fast path runs up
// to the fault and hands over to the general path), followed by blank
// lines (the fast path meets the fault itself), and with each line end.
struct text_setting {
  std::string end;  // "\n", "\r\n" or "\r"
  bool prefixed;    // after kPrefixRecords valid data records
  bool padded;      // followed by kPaddingLines blank lines
};

constexpr unsigned kPrefixRecords = 24;  // 16 data bytes each: over 1 KiB
constexpr size_t kPaddingLines = 1024;

inline std::vector<text_setting> text_settings() {
  std::vector<text_setting> settings;
  for (const char* end : {"\n", "\r\n", "\r"})
    for (bool prefixed : {false, true})
      for (bool padded : {false, true})
        settings.push_back({end, prefixed, padded});
  return settings;
}

inline std::string describe(const text_setting& s) {
  std::string end = s.end == "\n" ? "LF" : s.end == "\r\n" ? "CR LF" : "CR";
  return end + (s.prefixed ? ", after valid records" : "") + (s.padded ? ", blank lines after" : "");
}

// The text with each '\n' made the setting's line end.
inline std::string with_line_ends(const std::string& text, const std::string& end) {
  std::string out;
  for (char c : text)
    out += c == '\n' ? end : std::string(1, c);
  return out;
}

// The case's text as the setting has it; prefix is kPrefixRecords records.
inline std::string set_text(const text_setting& s, const std::string& prefix, const std::string& text) {
  return with_line_ends(
      (s.prefixed ? prefix : "") + text + (s.padded ? std::string(kPaddingLines, '\n') : ""), s.end);
}

// The message with every "line N" in it moved on by lines.
inline std::string shifted_lines(const std::string& message, uint64_t lines) {
  static const std::regex line_number("line ([0-9]+)");
  std::string out;
  auto last = message.cbegin();
  for (std::sregex_iterator i(message.begin(), message.end(), line_number), end; i != end; ++i) {
    out.append(last, (*i)[0].first);
    out += "line " + std::to_string(std::stoull((*i)[1].str()) + lines);
    last = (*i)[0].second;
  }
  return out.append(last, message.cend());
}

// kPrefixRecords records of 16 bytes at 0x4000, where no case puts data.
inline std::string ihex_prefix() {
  std::string text;
  for (unsigned i = 0; i < kPrefixRecords; ++i)
    text += ihex::record(0, 0x4000 + 16 * i, pattern_bytes(16, 100 + i)) + "\n";
  return text;
}

inline std::string srec_prefix() {
  std::string text;
  for (unsigned i = 0; i < kPrefixRecords; ++i)
    text += srec::record(1, 2, 0x4000 + 16 * i, pattern_bytes(16, 200 + i)) + "\n";
  return text;
}

struct read_result {
  bool ok = false;
  bool opened = false;  // the first pass, which checks every record, passed
  std::string bytes;
  uint32_t start = 0;
  image_format format = image_format::raw;
  std::optional<uint32_t> family_id;
  std::vector<std::string> notes;
  std::string err;
};

// The image as the writer would get it, read in odd-sized pieces.
inline read_result read_image(const std::string& name, image_format format = image_format::automatic,
                              layout_settings settings = {}) {
  read_result result;
  opened_image opened;
  if (!open_image(name.c_str(), format, settings, &opened, &result.err))
    return result;
  result.opened = true;
  result.format = opened.format;
  if (opened.format == image_format::raw) {
    result.ok = true;
    return result;
  }
  unsigned char chunk[1237];
  size_t count;
  for (;;) {
    if (!opened.laid_out.source->read(chunk, sizeof chunk, &count, &result.err))
      return result;
    if (count == 0)
      break;
    result.bytes.append(reinterpret_cast<const char*>(chunk), count);
  }
  if (!opened.laid_out.source->finish(&result.err))
    return result;
  EXPECT_EQ(opened.laid_out.size, result.bytes.size());
  result.start = opened.laid_out.start_address;
  result.family_id = opened.laid_out.family_id;
  result.notes = opened.laid_out.notes;
  result.ok = true;
  return result;
}

// What `objcopy -I target -O binary --gap-fill 0xff` makes of the file.
inline std::string objcopy_image(const std::string& input, const std::string& target,
                                 const std::string& objcopy = "objcopy") {
  std::string out = input + ".objcopy.bin";
  std::string in_target = target.empty() ? "" : " -I " + target;
  EXPECT_EQ(
      0, system((objcopy + in_target + " -O binary --gap-fill 0xff '" + input + "' '" + out + "'").c_str()));
  return read_file(out);
}

// What srec_cat makes of the file, filled with 0xFF from its lowest address
// to its highest (type: -intel or -motorola).
inline std::string srec_cat_image(const std::string& input, const std::string& type) {
  std::string out = input + ".srec_cat.bin";
  std::string in = "'" + input + "' " + type;
  EXPECT_EQ(0, system(("srec_cat '(' " + in + " -fill 0xFF -over " + in + " ')' -offset - -minimum-addr " +
                       in + " -o '" + out + "' -binary")
                          .c_str()));
  return read_file(out);
}

// A file that a command of the field writes, and its lowest address.
struct generated_case {
  std::string command;
  uint32_t lowest;
};

// Runs each command, which writes name: the reader must take the file as
// format, from its lowest address, and give the bytes objcopy (target:
// ihex or srec) and srec_cat (type: -intel or -motorola) make of it.
inline void expect_as_the_tools(const std::string& name, image_format format, const std::string& target,
                                const std::string& type, const std::vector<generated_case>& cases) {
  for (const generated_case& c : cases) {
    SCOPED_TRACE(c.command);
    shell(c.command);
    read_result got = read_image(name);
    ASSERT_TRUE(got.ok) << got.err;
    EXPECT_EQ(format, got.format);
    EXPECT_EQ(c.lowest, got.start);
    EXPECT_TRUE(got.bytes == objcopy_image(name, target)) << "differs from objcopy";
    EXPECT_TRUE(got.bytes == srec_cat_image(name, type)) << "differs from srec_cat";
  }
}

// One way of writing the same image.
struct text_variant {
  std::string what;
  std::string text;
};

// Each variant, written to name, must give the image expected from start.
inline void expect_same_image(const std::string& name, uint32_t start, const std::string& expected,
                              const std::vector<text_variant>& variants) {
  for (const text_variant& v : variants) {
    SCOPED_TRACE(v.what);
    write_file(name, v.text);
    read_result got = read_image(name);
    ASSERT_TRUE(got.ok) << got.err;
    EXPECT_EQ(start, got.start);
    EXPECT_TRUE(got.bytes == expected);
  }
}

// "0x3a".
inline std::string byte_text(unsigned value) {
  char text[8];
  snprintf(text, sizeof text, "0x%02x", value & 0xFF);
  return text;
}

// A file the reader must refuse in its first pass: the fault is on line
// `line` of text, and the error is "image '<name>' line <line><fault>".
struct refused_case {
  std::string what;
  std::string text;
  uint64_t line;
  std::string fault;  // ": checksum ..." or " column 10: ..."
};

// Runs each case in every text setting; prefix is the format's kPrefixRecords records.
inline void expect_refused(const std::string& name, image_format format, const std::string& prefix,
                           const std::vector<refused_case>& cases) {
  for (const text_setting& setting : text_settings()) {
    SCOPED_TRACE(describe(setting));
    for (const refused_case& c : cases) {
      SCOPED_TRACE(c.what);
      write_file(name, set_text(setting, prefix, c.text));
      read_result got = read_image(name, format);
      EXPECT_FALSE(got.opened) << "found only when the bytes were read";
      uint64_t line = c.line + (setting.prefixed ? kPrefixRecords : 0);
      EXPECT_EQ("image '" + name + "' line " + std::to_string(line) + c.fault, got.err);
    }
  }
}

// A file the reader must refuse in its first pass with the whole message,
// every "line N" in which moves on by kPrefixRecords after the prefix.
struct malformed_case {
  std::string what;
  std::string text;
  std::string message;
  bool after_records = true;  // false where data before the case changes its fault
};

// Runs each case in every text setting, those that say so not after the
// prefix (the format's kPrefixRecords records).
inline void expect_malformed(const std::string& name, image_format format, const std::string& prefix,
                             const std::vector<malformed_case>& cases) {
  for (const text_setting& setting : text_settings()) {
    SCOPED_TRACE(describe(setting));
    for (const malformed_case& m : cases) {
      if (setting.prefixed && !m.after_records)
        continue;
      SCOPED_TRACE(m.what);
      write_file(name, set_text(setting, prefix, m.text));
      read_result got = read_image(name, format);
      EXPECT_FALSE(got.opened) << "found only when the bytes were read";
      EXPECT_EQ(shifted_lines(m.message, setting.prefixed ? kPrefixRecords : 0), got.err);
    }
  }
}

// A file the reader must take as objcopy does, from its lowest address on.
struct accepted_case {
  std::string what;
  std::string text;
  uint32_t start;
};

// Runs each case in every text setting without the prefix (whose data
// would change the image) and compares with what objcopy makes of the
// case as written (target: ihex or srec).
inline void expect_as_objcopy(const std::string& name, const std::string& target,
                              const std::vector<accepted_case>& cases) {
  for (const accepted_case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("plain-" + name, c.text);
    const std::string expected = objcopy_image("plain-" + name, target);
    ASSERT_FALSE(expected.empty());
    for (const text_setting& setting : text_settings()) {
      if (setting.prefixed)
        continue;
      SCOPED_TRACE(describe(setting));
      write_file(name, set_text(setting, "", c.text));
      read_result got = read_image(name);
      ASSERT_TRUE(got.ok) << got.err;
      EXPECT_EQ(c.start, got.start);
      EXPECT_TRUE(got.bytes == expected) << "differs from objcopy";
    }
  }
}

// A file of kLargeFileRecords data records of 16 bytes, record i (from 1)
// at 16 * (i - 1) as record(i, checksum) writes it (checksum -1: the right
// one), then end_record. The file must give what objcopy (target: ihex or
// srec) makes of it with CR LF and with CR line ends, and with each record
// of bad damaged, once in its checksum and once in the digit at digit_at,
// the reader must refuse it at that record's line.
constexpr unsigned kLargeFileRecords = 3000;

inline void expect_faults_found_deep(const std::string& name, const std::string& target,
                                     const std::string& end_record, size_t digit_at,
                                     const std::vector<unsigned>& bad,
                                     const std::function<std::string(unsigned, int)>& record) {
  // The file with record bad (from 1; 0 for none) damaged, and the error.
  auto file = [&](unsigned bad_record, bool digit, const std::string& end, std::string* message) {
    std::string text;
    for (unsigned i = 1; i <= kLargeFileRecords; ++i) {
      std::string r = record(i, -1);
      if (i == bad_record) {
        std::string at = "image '" + name + "' line " + std::to_string(bad_record);
        unsigned right = static_cast<unsigned>(std::stoul(r.substr(r.size() - 2), nullptr, 16));
        if (digit) {
          r[digit_at] = 'G';
          *message = at + " column " + std::to_string(digit_at + 1) + ": 'G' is not a hex digit";
        } else {
          r = record(i, static_cast<int>(right ^ 1));
          *message = at + ": checksum " + byte_text(right ^ 1) + ", expected " + byte_text(right);
        }
      }
      text += r + end;
    }
    return text + end_record + end;
  };
  std::string message;
  write_file("plain-" + name, file(0, false, "\n", &message));
  const std::string expected = objcopy_image("plain-" + name, target);
  ASSERT_EQ(16u * kLargeFileRecords, expected.size());
  for (const char* end : {"\r\n", "\r"}) {
    SCOPED_TRACE(end[1] ? "CR LF" : "CR");
    write_file(name, file(0, false, end, &message));
    read_result whole = read_image(name);
    ASSERT_TRUE(whole.ok) << whole.err;
    EXPECT_TRUE(whole.bytes == expected) << "differs from objcopy";
    for (unsigned b : bad) {
      for (bool digit : {false, true}) {
        SCOPED_TRACE("record " + std::to_string(b) + (digit ? ", not a digit" : ", checksum"));
        write_file(name, file(b, digit, end, &message));
        read_result got = read_image(name);
        EXPECT_FALSE(got.opened);
        EXPECT_EQ(message, got.err);
      }
    }
  }
}

#endif  // OVPACK_TESTS_IMAGE_TEST_SUPPORT_H_
