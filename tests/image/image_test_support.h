// Support for the image format tests: fixtures made with the tools of the
// field (objcopy, srec_cat, the GNU assembler and linker), and the image
// bytes as the tool's readers produce them, to compare with what those
// tools make of the same files.
#ifndef OVPACK_TESTS_IMAGE_TEST_SUPPORT_H_
#define OVPACK_TESTS_IMAGE_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "image/image_format.h"
#include "test_util.h"

using namespace ovpack;

// True when the command is on the PATH.
inline bool have_tool(const std::string& tool) {
  return system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

#define SKIP_WITHOUT(tool)                                                    \
  do {                                                                        \
    if (!have_tool(tool))                                                     \
      GTEST_SKIP() << tool << " is not installed (Debian: see scripts/test)"; \
  } while (0)

// Runs a shell command; its output goes to the test log.
inline void shell(const std::string& command) {
  ASSERT_EQ(0, system(command.c_str())) << command;
}

// Bytes that differ from their neighbours and from 0xFF runs.
inline std::string pattern_bytes(size_t n, unsigned seed) {
  std::string bytes(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    bytes[i] = static_cast<char>(x >> 24);
  }
  return bytes;
}

inline std::string hex_text(uint64_t value) {
  char text[24];
  snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

struct read_result {
  bool ok = false;
  std::string bytes;
  uint32_t start = 0;
  image_format format = image_format::raw;
  std::string err;
};

// The image as the writer would get it, read in odd-sized pieces.
inline read_result read_image(const std::string& name, image_format format = image_format::automatic,
                              layout_settings settings = {}) {
  read_result result;
  opened_image opened;
  if (!open_image(name.c_str(), format, settings, &opened, &result.err))
    return result;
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

#endif  // OVPACK_TESTS_IMAGE_TEST_SUPPORT_H_
