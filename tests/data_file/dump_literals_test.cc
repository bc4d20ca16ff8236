// The text fields of the header dump (signature, target name, password) are
// printed as C literals that decode back to the stored bytes, whatever those
// bytes are. The C compiler is the judge: random headers are dumped, their
// literal lines pasted into a C program that compares each literal with the
// bytes laid out here, and the program is compiled with cc and run.
//
// Only these lines are C as printed. The serial number block prints each
// four bytes as eight bare hex digits with no comma between the lines
// ("\taf090000"), a fixed layout that does not change, so the dump as a
// whole is not a C initializer.
//
// '?' is printed as it is, so "??/" in a name is a trigraph under strict ISO
// C before C23; the program is compiled as GNU C, which does not replace
// trigraphs (nor does C23 or C++17).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data_file/data_file.h"
#include "data_file/header_report.h"
#include "test_util.h"

using namespace ovpack;

namespace {

std::string line_ending_with(const std::string& dump, const std::string& suffix) {
  size_t end = dump.find(suffix + "\n");
  size_t begin = dump.rfind('\n', end) + 1;
  return dump.substr(begin, end - begin);
}

std::string byte_array(const char* bytes, size_t count) {
  std::string out = "{";
  for (size_t i = 0; i < count; ++i) {
    char hex[8];
    snprintf(hex, sizeof hex, "0x%02x, ", static_cast<unsigned char>(bytes[i]));
    out += hex;
  }
  return out + "0}";  // never empty
}

// One C block that checks a literal line of the dump against the bytes.
std::string check_block(const char* what, int n, const std::string& declaration, const std::string& size,
                        const char* bytes, size_t count) {
  return "  {\n    static const char got[] = " + declaration +
         ";\n    static const unsigned char want[] = " + byte_array(bytes, count) + ";\n    check(\"" + what +
         "\", " + std::to_string(n) + ", got, " + size + ", want, " + std::to_string(count) + ");\n  }\n";
}

std::string check_program(const std::vector<ov52_header>& headers) {
  std::string program =
      "#include <stdio.h>\n#include <string.h>\n"
      "static int failures;\n"
      "static void check(const char *what, int n, const char *got, size_t got_size,\n"
      "                  const unsigned char *want, size_t want_size) {\n"
      "  if (got_size != want_size || memcmp(got, want, want_size) != 0) {\n"
      "    printf(\"%s of header %d differs\\n\", what, n);\n"
      "    ++failures;\n"
      "  }\n"
      "}\n"
      "int main(void) {\n";
  for (size_t n = 0; n < headers.size(); ++n) {
    const ov52_header& h = headers[n];
    std::string dump = capture([&](FILE* out) { ov52_header_output(&h, out); });
    // "\t{'O', 'V', '5', '2'},\t// signature" and "\t\"58213\",\t// target name".
    std::string signature = line_ending_with(dump, ",\t// signature").substr(1);
    std::string target_name = line_ending_with(dump, ",\t// target name").substr(1);
    std::string pass = line_ending_with(dump, ",\t// password").substr(1);
    int i = static_cast<int>(n);
    program += check_block("signature", i, signature, "4", h.signature, 4);
    program += check_block("target name", i, target_name, "sizeof got - 1", h.target_name,
                           strnlen(h.target_name, sizeof h.target_name));
    program += check_block("password", i, pass, "sizeof got - 1", h.pass, strnlen(h.pass, sizeof h.pass));
  }
  return program + "  return failures != 0;\n}\n";
}

// Bytes that are hard to print as C: quotes, backslashes, octal digits that
// could run on after an octal escape, '?', control and high bytes, and the
// zero that ends a text early.
char hostile_byte(std::mt19937& random) {
  static const char kAwkward[] = {'\'', '"',    '\\',   '0',    '7',    '8', '?', '\n',
                                  '\t', '\x1b', '\x7f', '\x80', '\xff', 'a', ' '};
  unsigned pick = random() % 40;
  if (pick == 0)
    return '\0';
  if (pick < sizeof kAwkward + 1)
    return kAwkward[pick - 1];
  return static_cast<char>(random() % 255 + 1);
}

TEST(HeaderDump, TextLiteralsCompileAsCAndDecodeToTheStoredBytes) {
  std::vector<ov52_header> headers;
  // Every non-zero byte value once, spread over the three fields.
  for (int first = 1; first < 256; first += 26) {
    ov52_header h;
    ov52_header_initialize(&h);
    char* fields[] = {h.signature, h.target_name, h.pass};
    size_t widths[] = {4, 10, 12};
    int value = first;
    for (int f = 0; f < 3; ++f) {
      for (size_t i = 0; i < widths[f]; ++i, ++value)
        fields[f][i] = static_cast<char>(value < 256 ? value : 'z');
    }
    headers.push_back(h);
  }
  std::mt19937 random(5);
  for (int n = 0; n < 300; ++n) {
    ov52_header h;
    ov52_header_initialize(&h);
    for (char& c : h.signature)
      c = hostile_byte(random);
    for (char& c : h.target_name)
      c = hostile_byte(random);
    for (char& c : h.pass)
      c = hostile_byte(random);
    headers.push_back(h);
  }

  scratch_directory dir;
  write_file("literals.c", check_program(headers));
  int compiled =
      system("cc -std=gnu11 -Wall -Wextra -pedantic -Werror -Wno-trigraphs -o literals literals.c");
  ASSERT_EQ(0, compiled) << "the literals of the dump do not compile as C; see " << dir.path()
                         << "/literals.c";
  EXPECT_EQ(0, system("./literals"));
}

}  // namespace
