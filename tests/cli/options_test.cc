#include "cli/options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/wording.h"
#include "cli/option_file.h"
#include "test_util.h"

using namespace ovpack;

namespace {

ov52_header defaults() {
  ov52_header header;
  ov52_header_initialize(&header);
  return header;
}

// What one option does to a header of defaults: the mode and the bytes it
// writes, at their offsets.
TEST(ParseOption, Vocabulary) {
  using edits = std::vector<std::pair<size_t, std::string>>;
  const std::string one = "\x01";
  struct {
    std::string argument;
    run_mode mode;
    edits changes;
  } cases[] = {
      {"-v1", MODE_KEEP, {{20, one}}},
      {"-v", MODE_KEEP, {}},
      {"-v300", MODE_KEEP, {{20, "\x2c"}}},
      {"-d2", MODE_KEEP, {{19, "\x02"}}},
      {"-b1", MODE_KEEP, {{21, one}}},
      {"-t58213", MODE_KEEP, {{9, "58213"}}},
      {"-t123456789012", MODE_KEEP, {{9, "1234567890"}}},
      {"-a0x8000", MODE_KEEP, {{25, "\x80"}}},
      {"-a32768", MODE_KEEP, {{25, "\x80"}}},
      {"-a010", MODE_KEEP, {{24, "\x08"}}},
      {"-a0x12345678", MODE_KEEP, {{24, "\x78\x56\x34\x12"}}},
      {"-i0x09AF", MODE_KEEP, {{22, one}, {40, "\xaf\x09"}}},
      {"-i@serial", MODE_KEEP, {{22, one}, {40, "serial"}}},
      {"-i@" + std::string(40, 'S'), MODE_KEEP, {{22, one}, {40, std::string(32, 'S')}}},
      {"-s0xe800", MODE_KEEP, {{22, one}, {37, "\xe8"}}},
      {"-pqrs864207", MODE_KEEP, {{23, one}, {72, "qrs864207"}}},
      {"-pABCDEFGHIJKLMN", MODE_KEEP, {{23, one}, {72, "ABCDEFGHIJKL"}}},
      {"-p", MODE_KEEP, {{23, one}}},
      {"-c", MODE_CHECKSUM, {}},
      {"-cwhatever", MODE_CHECKSUM, {}},
      {"-fsomewhere.txt", MODE_KEEP, {}},
      {"--check", MODE_CHECK, {}},
      {"--chec", MODE_CHECK, {}},
      {"--checksum", MODE_CHECK, {}},
      {"--version", MODE_VERSION, {}},
      {"--versionX", MODE_VERSION, {}},
      {"--usage", MODE_USAGE, {}},
      {"--help", MODE_HELP, {}},
      {"--helpme", MODE_HELP, {}},
      {"-h", MODE_HELP, {}},
      {"--verify", MODE_VERIFY, {}},
      {"--verifyall", MODE_VERIFY, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    ov52_header header = defaults();
    run_settings settings;
    EXPECT_EQ(c.mode, parse_option(&header, &settings, c.argument.c_str()));
    EXPECT_EQ("", settings.unknown_options);
    std::string expected = bytes_of(defaults());
    for (const auto& [offset, bytes] : c.changes)
      expected.replace(offset, bytes.size(), bytes);
    EXPECT_EQ(expected, bytes_of(header));
  }
}

TEST(ParseOption, UnknownOptionsChangeNothing) {
  for (const char* argument : {"-", "-x", "-V1", "-C", "--", "--vers", "--chk", "--usag", "--hel", "--veri",
                               "--verif", "---check"}) {
    SCOPED_TRACE(argument);
    ov52_header header = defaults();
    run_settings settings;
    EXPECT_EQ(MODE_BAD_OPTION, parse_option(&header, &settings, argument));
    EXPECT_EQ(std::string("unknown option: \n") + argument + "\n", settings.unknown_options);
    EXPECT_EQ(bytes_of(defaults()), bytes_of(header));
  }
}

// The run settings' long options match by their whole name and change no
// header byte; a missing file name is a usage error that prints nothing.
TEST(ParseOption, RunSettings) {
  struct {
    const char* argument;
    run_mode mode;
    std::string output;
    bool json;
    bool usage_error;
    std::string out;
  } cases[] = {
      {"--output=pkg/1.pkg", MODE_KEEP, "pkg/1.pkg", false, false, ""},
      {"--output==x", MODE_KEEP, "=x", false, false, ""},
      {"--output=a b", MODE_KEEP, "a b", false, false, ""},
      {"--json", MODE_KEEP, "", true, false, ""},
      {"--output", MODE_BAD_OPTION, "", false, true, ""},
      {"--output=", MODE_BAD_OPTION, "", false, true, ""},
      {"--outputs=x", MODE_BAD_OPTION, "", false, false, "unknown option: \n--outputs=x\n"},
      {"--outpu=x", MODE_BAD_OPTION, "", false, false, "unknown option: \n--outpu=x\n"},
      {"--jsonl", MODE_BAD_OPTION, "", false, false, "unknown option: \n--jsonl\n"},
      {"--json=1", MODE_BAD_OPTION, "", false, false, "unknown option: \n--json=1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    ov52_header header = defaults();
    run_settings settings;
    EXPECT_EQ(c.mode, parse_option(&header, &settings, c.argument));
    EXPECT_EQ(c.out, settings.unknown_options);
    EXPECT_EQ(c.output, settings.output);
    EXPECT_EQ(c.json, settings.json);
    EXPECT_EQ(c.usage_error, !settings.usage_error.empty()) << settings.usage_error;
    EXPECT_EQ(bytes_of(defaults()), bytes_of(header));
  }
}

TEST(ParseOption, SerialNumberForms) {
  ov52_header header = defaults();
  run_settings settings;
  parse_option(&header, &settings, "-i@ABCDEFGH");
  parse_option(&header, &settings, "-i5");
  EXPECT_EQ(std::string("\x05\0\0\0EFGH", 8) + std::string(24, '\0'),
            std::string(reinterpret_cast<char*>(header.id), 32));
  parse_option(&header, &settings, "-i@");
  EXPECT_EQ(std::string(32, '\0'), std::string(reinterpret_cast<char*>(header.id), 32));
  EXPECT_EQ(1, header.id_select);
}

TEST(ParseOption, EmptyValuesClearTextButKeepSelects) {
  ov52_header header = defaults();
  run_settings settings;
  parse_option(&header, &settings, "-pqrs864207");
  parse_option(&header, &settings, "-tname");
  parse_option(&header, &settings, "-p");
  parse_option(&header, &settings, "-t");
  EXPECT_EQ(std::string(12, '\0'), std::string(header.pass, 12));
  EXPECT_EQ(std::string(10, '\0'), std::string(header.target_name, 10));
  EXPECT_EQ(1, header.security_select);
}

struct option_file_case {
  const char* name;
  std::string contents;
  run_mode incoming;
  run_mode mode;
  std::string printed;
  std::string target_name;  // what -t lines left, 10 bytes
  uint8_t verify;
};

TEST(ReadOptionFile, Lines) {
  const std::string long_line = "-t" + std::string(1021, 'L') + "-v1 ok";  // 1023 bytes parsed
  option_file_case cases[] = {
      {"options and comments", "# settings\n\n  \t-t58213   more words\nv1 is not an option\n-v1\n",
       MODE_NONE, MODE_CREATE, "", std::string("58213\0\0\0\0\0", 10), 1},
      {"CRLF line ends", "-tab\r\n-v1\r\n", MODE_NONE, MODE_CREATE, "", std::string("ab\0\0\0\0\0\0\0\0", 10),
       1},
      {"no newline at the end", "-v1", MODE_NONE, MODE_CREATE, "", std::string(10, '\0'), 1},
      {"unknown lines only", "-x\n  -V1 comment\n", MODE_NONE, MODE_NONE,
       "unknown option: \n-x\nunknown option: \n-V1\n", std::string(10, '\0'), 0},
      {"unknown line skipped, others apply", "-x\n-v1\n", MODE_NONE, MODE_CREATE, "unknown option: \n-x\n",
       std::string(10, '\0'), 1},
      {"no option lines", "# nothing\n", MODE_CHECK, MODE_CHECK, "", std::string(10, '\0'), 0},
      {"only unknown lines keep the incoming mode", "-x\n", MODE_CHECKSUM, MODE_CHECKSUM,
       "unknown option: \n-x\n", std::string(10, '\0'), 0},
      {"incoming mode kept", "-v1\n", MODE_CHECKSUM, MODE_CHECKSUM, "", std::string(10, '\0'), 1},
      {"last mode wins", "-c\n--help\n", MODE_NONE, MODE_HELP, "", std::string(10, '\0'), 0},
      {"verify", "-c\n--verify\n", MODE_NONE, MODE_VERIFY, "", std::string(10, '\0'), 0},
      {"nested option file does nothing", "-fother.txt\n", MODE_NONE, MODE_CREATE, "", std::string(10, '\0'),
       0},
      {"over-long line is one line", long_line + "\n-tnext\n", MODE_NONE, MODE_CREATE, "",
       "next" + std::string(6, '\0'), 0},
      {"over-long line truncated", long_line + "\n", MODE_NONE, MODE_CREATE, "", std::string(10, 'L'), 0},
      {"NUL ends an option", std::string("-v1\0-x\n-b1\n", 11), MODE_NONE, MODE_CREATE, "",
       std::string(10, '\0'), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_directory dir;
    write_file("options.txt", c.contents);
    ov52_header header = defaults();
    run_settings settings;
    std::string err;
    EXPECT_EQ(c.mode, read_option_file(&header, &settings, c.incoming, "options.txt", &err));
    EXPECT_EQ(c.printed, settings.unknown_options);
    EXPECT_EQ("", err);
    EXPECT_EQ(c.target_name, std::string(header.target_name, 10));
    EXPECT_EQ(c.verify, header.verify_select);
  }
}

TEST(ReadOptionFile, UnreadableFileIsAnError) {
  scratch_directory dir;
  std::filesystem::create_directory("folder");
  struct {
    const char* path;
    std::string err;
  } cases[] = {
      {"missing.txt", "cannot open option file 'missing.txt': No such file or directory"},
      {"folder", "cannot read option file 'folder': Is a directory"},
  };
  for (const auto& c : cases) {
    ov52_header header = defaults();
    run_settings settings;
    std::string err;
    EXPECT_EQ(MODE_NONE, read_option_file(&header, &settings, MODE_CHECK, c.path, &err));
    EXPECT_EQ(c.err, err);
  }
}

run_mode args(ov52_header* header, std::vector<const char*> arguments, run_mode incoming = MODE_NONE,
              std::string* unknown = nullptr) {
  arguments.insert(arguments.begin(), "ovpack");
  run_settings settings;
  run_mode mode = read_option_args(header, &settings, incoming, static_cast<int>(arguments.size()),
                                   const_cast<char**>(arguments.data()));
  if (unknown)
    *unknown = settings.unknown_options;
  return mode;
}

TEST(ReadOptionArgs, Pass) {
  ov52_header header = defaults();
  EXPECT_EQ(MODE_CREATE, args(&header, {"app.bin", "", "-v1", "1"}));
  EXPECT_EQ(1, header.verify_select);
  EXPECT_EQ(MODE_VERSION, args(&header, {"-c", "--version"}));
  EXPECT_EQ(MODE_VERIFY, args(&header, {"-c", "--verify"}));
  EXPECT_EQ(MODE_CHECKSUM, args(&header, {"--verify", "-c"}));
  EXPECT_EQ(MODE_VERIFY, args(&header, {"-v1"}, MODE_VERIFY));
  EXPECT_EQ(MODE_CHECKSUM, args(&header, {"-v0"}, MODE_CHECKSUM));

  std::string unknown;
  EXPECT_EQ(MODE_BAD_OPTION, args(&header, {"-b1", "-x", "-c", "-v1"}, MODE_NONE, &unknown));
  EXPECT_EQ("unknown option: \n-x\n", unknown);
  EXPECT_EQ(1, header.buzzer_select);  // applied before the unknown option
  EXPECT_EQ(0, header.verify_select);  // never reached
}

}  // namespace

namespace {

std::vector<std::string> texts(const diagnostics& warnings) {
  std::vector<std::string> lines;
  for (const warning& w : warnings.warnings())
    lines.push_back(in_tense(w.text, false));
  return lines;
}

// The warning an option gives, or none; the value stored is tested above.
TEST(ParseOption, Warnings) {
  struct {
    const char* argument;
    std::string warning;  // empty: none
  } cases[] = {
      {"-v1", ""},
      {"-v", ""},
      {"-d2", ""},
      {"-b0", ""},
      {"-p", ""},
      {"-t", ""},
      {"-a", ""},
      {"-t1234567890", ""},
      {"-pABCDEFGHIJKL", ""},
      {"-a0x8000", ""},
      {"-a-1", ""},
      {"-a0", ""},
      {"-i@", ""},
      {"-c", ""},
      {"-q", ""},
      {"--check", ""},
      {"--checksum", ""},
      {"--verify", ""},
      {"--strict", ""},
      {"-cline3.ovp",
       "-c takes no value, 'line3.ovp' is ignored; give the data file as its own argument: -c line3.ovp"},
      {"--check=line3.ovp",
       "--check takes no value, 'line3.ovp' is ignored; give the data file as its own argument: --check "
       "line3.ovp"},
      {"--checksum=a.ovp",
       "--checksum takes no value, 'a.ovp' is ignored; give the data file as its own argument: --checksum "
       "a.ovp"},
      {"--verify=line3.ovp",
       "--verify takes no value, 'line3.ovp' is ignored; give the data file as its own argument: --verify "
       "line3.ovp"},
      {"-qx", "-q takes no value, 'x' is ignored"},
      {"-v2", "'-v2' stores 2, which -v does not define; -v takes 0 or 1"},
      {"-d3", "'-d3' stores 3, which -d does not define; -d takes 0, 1 or 2"},
      {"-v-1", "'-v-1' is outside 0 to 255 and stores its low 8 bits, 255; -v takes 0 or 1"},
      {"-b1x", "'-b1x' stores 1: 'x' after the digits is ignored; -b takes 0 or 1"},
      {"-d+", "'-d+' has no digits and stores 0; -d takes 0, 1 or 2"},
      {"-a08",
       "'-a08' stores 0x00000000: '8' after the digits is ignored; write the number in decimal, in "
       "hexadecimal after 0x or in octal after 0"},
      {"-i0x",
       "'-i0x' has no digits and stores 0x00000000; write the number in decimal, in hexadecimal after "
       "0x or in octal after 0"},
      {"-s4294967296",
       "'-s4294967296' is beyond 32 bits and stores 0xffffffff; the largest value is 0xffffffff"},
      {"-a\x1b",
       "'-a\\033' has no digits and stores 0x00000000; write the number in decimal, in hexadecimal "
       "after 0x or in octal after 0"},
      {"-t12345678901",
       "the target name in '-t12345678901' is 11 bytes, longer than its field of 10 bytes; "
       "'1234567890' is stored"},
      {"-pABCDEFGHIJKLM",
       "the password given with -p is 13 bytes, longer than its field of 12 bytes; only its "
       "first 12 are stored"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    ov52_header header = defaults();
    run_settings settings;
    parse_option(&header, &settings, c.argument);
    std::vector<std::string> expected;
    if (!c.warning.empty())
      expected.push_back(c.warning);
    EXPECT_EQ(expected, texts(settings.warnings));
  }
}

// Under --strict nothing is stored or ignored: the run stops. The lines say
// what would have happened.
TEST(ParseOption, StrictWarningsSayWhatWouldHaveHappened) {
  const struct {
    const char* argument;
    const char* line;
  } cases[] = {
      {"-a8000h",
       "'-a8000h' would be stored as 0x00001f40: 'h' after the digits would be ignored; write the number in "
       "decimal, in hexadecimal after 0x or in octal after 0"},
      {"-v-1", "'-v-1' is outside 0 to 255 and would store its low 8 bits, 255; -v takes 0 or 1"},
      {"-t12345678901",
       "the target name in '-t12345678901' is 11 bytes, longer than its field of 10 bytes; '1234567890' "
       "would "
       "be stored"},
      {"-cx.ovp",
       "-c takes no value, 'x.ovp' would be ignored; give the data file as its own argument: -c x.ovp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    ov52_header header = defaults();
    run_settings settings;
    parse_option(&header, &settings, c.argument);
    ASSERT_EQ(1u, settings.warnings.warnings().size());
    EXPECT_EQ(c.line, in_tense(settings.warnings.warnings()[0].text, true));
  }
}

TEST(ParseOption, StrictIsMatchedWhole) {
  ov52_header header = defaults();
  run_settings settings;
  EXPECT_EQ(MODE_KEEP, parse_option(&header, &settings, "--strict"));
  EXPECT_TRUE(settings.strict);
  EXPECT_EQ(bytes_of(defaults()), bytes_of(header));
  for (const char* argument : {"--stric", "--strictly", "--STRICT"}) {
    SCOPED_TRACE(argument);
    run_settings other;
    EXPECT_EQ(MODE_BAD_OPTION, parse_option(&header, &other, argument));
    EXPECT_FALSE(other.strict);
  }
}

TEST(ReadOptionFile, WarningsNameTheFileAndLine) {
  scratch_directory dir;
  write_file("o.txt", "# settings\n-a 0x8000\n-v1 on\n-y\n-p\n-t \r\n-tABCDEFGHIJK\n");
  ov52_header header = defaults();
  run_settings settings;
  std::string err;
  EXPECT_EQ(MODE_CREATE, read_option_file(&header, &settings, MODE_NONE, "o.txt", &err));
  EXPECT_EQ("unknown option: \n-y\n", settings.unknown_options);
  EXPECT_EQ("", err);
  std::vector<std::string> expected = {
      "option file 'o.txt' line 2: '-a' has an empty value and the rest of the line is ignored; write the "
      "value "
      "right after the letter, as in '-a0x8000'",
      "option file 'o.txt' line 4: unknown option '-y' is skipped",
      "option file 'o.txt' line 7: the target name in '-tABCDEFGHIJK' is 11 bytes, longer than its "
      "field "
      "of 10 bytes; 'ABCDEFGHIJ' is stored",
  };
  EXPECT_EQ(expected, texts(settings.warnings));
  EXPECT_EQ("", settings.warnings.where);
}

TEST(ReadOptionArgs, WarningsNameTheArgument) {
  std::vector<const char*> arguments = {"ovpack", "app.bin", "-v7", "-d1"};
  ov52_header header = defaults();
  run_settings settings;
  read_option_args(&header, &settings, MODE_NONE, static_cast<int>(arguments.size()),
                   const_cast<char**>(arguments.data()));
  EXPECT_EQ(std::vector<std::string>{"argument 2: '-v7' stores 7, which -v does not define; -v takes 0 or 1"},
            texts(settings.warnings));
}

}  // namespace

namespace {

// The file names of --output and --add may be quoted in an option file to
// hold blanks; other options, and a name without a quote, end at a blank.
TEST(ReadOptionFile, QuotedFileNames) {
  const struct {
    const char* line;
    const char* output;  // settings.output afterwards
    const char* added;   // the one --add name, or null
    const char* usage_error;
  } cases[] = {
      {"--output=\"my dir/x.ovp\"\n", "my dir/x.ovp", nullptr, ""},
      {"--output=\"a \\\"b\\\" c\\\\d\"   # comment\n", "a \"b\" c\\d", nullptr, ""},
      {"--output=\"a\\x\"\n", "a\\x", nullptr, ""},
      {"--output=\"\"tail\n", "tail", nullptr, ""},
      {"--output=plain name\n", "plain", nullptr, ""},
      {"--add=\"my dir/app.bin\"@0x8000\n", "", "my dir/app.bin", ""},
      {"-t\"A B\"\n", "", nullptr, ""},
      {"--output=\"open\n", "", nullptr,
       "option file 'o.txt' line 1: the quote that starts the value of '--output' is not closed on its line; "
       "end the name with '\"' (write \\\" for a quote in it)"},
      {"--output=\"ends in a backslash\\\"\r\n", "", nullptr,
       "option file 'o.txt' line 1: the quote that starts the value of '--output' is not closed on its line; "
       "end the name with '\"' (write \\\" for a quote in it)"},
  };
  scratch_directory dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    write_file("o.txt", c.line);
    ov52_header header = defaults();
    run_settings settings;
    std::string err;
    read_option_file(&header, &settings, MODE_NONE, "o.txt", &err);
    EXPECT_EQ("", err);
    EXPECT_EQ(c.output, settings.output);
    ASSERT_EQ(c.added ? 1u : 0u, settings.image.choices.added.size());
    if (c.added) {
      EXPECT_EQ(c.added, settings.image.choices.added[0].name);
      EXPECT_EQ(0x8000u, settings.image.choices.added[0].address);
    }
    EXPECT_EQ(c.usage_error, settings.usage_error);
  }
}

}  // namespace
