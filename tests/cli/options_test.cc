/*
 * Checks how options, given as arguments or as lines of an option file, become header bytes, run
 * settings, a run mode and messages. Single options go straight to parse_option(); lists and files
 * go through read_option_args() and read_option_file(), which also settle the final mode. Messages
 * are gathered in option_findings, apart from file errors, which come back in a separate string.
 * Headers are compared as whole byte images against a default one, so a stray write shows up. A
 * few tests reuse one header over several calls, and there the order of the calls matters.
 */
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

// Returned by value, so a test can change its header and still call this again for an untouched
// image to compare with.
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
  // The changes list only bytes that differ from the defaults. Numbers are stored low byte first:
  // -a0x8000 puts 0 in byte 24, which is 0 already, and 0x80 in byte 25, so one edit at 25 is
  // enough. -v300 keeps 300 - 256 = 44, which is 0x2c.
  struct {
    std::string argument;
    // kKeep means the option has no say in the mode; chosen() wraps the mode that the option asks
    // for. Long mode options match by their beginning, so --chec and --checksum both select check,
    // while -c alone selects checksum.
    option_answer mode;
    edits changes;
  } cases[] = {
      {"-v1", kKeep, {{20, one}}},
      {"-v", kKeep, {}},
      {"-v300", kKeep, {{20, "\x2c"}}},
      {"-d2", kKeep, {{19, "\x02"}}},
      {"-b1", kKeep, {{21, one}}},
      {"-t58213", kKeep, {{9, "58213"}}},
      {"-t123456789012", kKeep, {{9, "1234567890"}}},
      {"-a0x8000", kKeep, {{25, "\x80"}}},
      {"-a32768", kKeep, {{25, "\x80"}}},
      {"-a010", kKeep, {{24, "\x08"}}},
      {"-a0x12345678", kKeep, {{24, "\x78\x56\x34\x12"}}},
      {"-i0x09AF", kKeep, {{22, one}, {40, "\xaf\x09"}}},
      {"-i@serial", kKeep, {{22, one}, {40, "serial"}}},
      {"-i@" + std::string(40, 'S'), kKeep, {{22, one}, {40, std::string(32, 'S')}}},
      {"-s0xe800", kKeep, {{22, one}, {37, "\xe8"}}},
      {"-pqrs864207", kKeep, {{23, one}, {72, "qrs864207"}}},
      {"-pABCDEFGHIJKLMN", kKeep, {{23, one}, {72, "ABCDEFGHIJKL"}}},
      {"-p", kKeep, {{23, one}}},
      {"-c", chosen(run_mode::checksum), {}},
      {"-fsomewhere.txt", kKeep, {}},
      {"--check", chosen(run_mode::check), {}},
      {"--chec", chosen(run_mode::check), {}},
      {"--checksum", chosen(run_mode::check), {}},
      {"--version", chosen(run_mode::version), {}},
      {"--versionX", chosen(run_mode::version), {}},
      {"--usage", chosen(run_mode::usage), {}},
      {"--help", chosen(run_mode::help), {}},
      {"--helpme", chosen(run_mode::help), {}},
      {"-h", chosen(run_mode::help), {}},
      {"--verify", chosen(run_mode::verify), {}},
      {"--verifyall", chosen(run_mode::verify), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    ov52_header header = defaults();
    // Settings and findings are new for each case; otherwise an unknown option or warning from one
    // row would still be there when the next is checked.
    run_options settings;
    option_findings found;
    EXPECT_EQ(c.mode, parse_option(&header, &settings, &found, c.argument.c_str()));
    EXPECT_EQ("", found.unknown_options);
    // The edits are laid over a default image and all bytes are compared, so an option that also
    // touches a byte its row does not list fails.
    std::string expected = bytes_of(defaults());
    for (const auto& [offset, bytes] : c.changes)
      expected.replace(offset, bytes.size(), bytes);
    EXPECT_EQ(expected, bytes_of(header));
  }
}

TEST(ParseOption, UnknownOptionsChangeNothing) {
  // The rows mark the edges of the matching: letters are case-sensitive (-V1, -C), and a long name
  // cut too short is unknown, so --verif fails where --verify passes and --chk fails where --chec
  // passes.
  for (const char* argument : {"-", "-x", "-V1", "-C", "--", "--vers", "--chk", "--usag", "--hel", "--veri",
                               "--verif", "---check"}) {
    SCOPED_TRACE(argument);
    ov52_header header = defaults();
    run_options settings;
    option_findings found;
    EXPECT_EQ(kBadOption, parse_option(&header, &settings, &found, argument));
    // The reported text is a heading line followed by the argument as typed, each with its own
    // newline. Option file tests rely on the same form, where several such pairs follow each
    // other.
    EXPECT_EQ(std::string("unknown option: \n") + argument + "\n", found.unknown_options);
    EXPECT_EQ(bytes_of(defaults()), bytes_of(header));
  }
}

// A name glued to -c or to a long option that reads data files would have
// the run read ovpack.bin instead: a usage error that shows the name as its
// own argument, with nothing stored.
TEST(ParseOption, ReadBackOptionsTakeNoGluedName) {
  // For the long options it is the '=' that triggers the error: --checksum=a.ovp is refused, while
  // --checksum alone is accepted as a spelling of --check. The message repeats the option as typed
  // and drops the '='. With nothing after it, as in --verify=, the word FILE stands in for the
  // name.
  const struct {
    const char* argument;
    const char* usage_error;
  } cases[] = {
      {"-cline3.ovp", "option -c takes the data file as its own argument: -c line3.ovp"},
      {"-c1", "option -c takes the data file as its own argument: -c 1"},
      {"--check=line3.ovp", "option --check takes the data file as its own argument: --check line3.ovp"},
      {"--checksum=a.ovp", "option --checksum takes the data file as its own argument: --checksum a.ovp"},
      {"--verify=line3.ovp", "option --verify takes the data file as its own argument: --verify line3.ovp"},
      {"--verify=", "option --verify takes the data file as its own argument: --verify FILE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    ov52_header header = defaults();
    run_options settings;
    option_findings found;
    EXPECT_EQ(kBadOption, parse_option(&header, &settings, &found, c.argument));
    EXPECT_EQ(c.usage_error, found.usage_error);
    // The mistake is reported in one place only; a second report as an unknown option or a warning
    // would tell the user the same thing twice.
    EXPECT_EQ("", found.unknown_options);
    EXPECT_TRUE(found.warnings.empty());
  }
}

// The run settings' long options match by their whole name and change no
// header byte; a missing file name is a usage error that prints nothing.
TEST(ParseOption, RunSettings) {
  // kBadOption covers two outcomes that the last two columns tell apart: a known option without
  // its file name fills usage_error, and a name that does not match fills unknown_options. The
  // value begins after the first '=', so --output==x names the file =x.
  struct {
    const char* argument;
    option_answer mode;
    std::string output;
    bool json;
    bool usage_error;
    std::string out;
  } cases[] = {
      {"--output=pkg/1.pkg", kKeep, "pkg/1.pkg", false, false, ""},
      {"--output==x", kKeep, "=x", false, false, ""},
      {"--output=a b", kKeep, "a b", false, false, ""},
      {"--json", kKeep, "", true, false, ""},
      {"--output", kBadOption, "", false, true, ""},
      {"--output=", kBadOption, "", false, true, ""},
      {"--outputs=x", kBadOption, "", false, false, "unknown option: \n--outputs=x\n"},
      {"--outpu=x", kBadOption, "", false, false, "unknown option: \n--outpu=x\n"},
      {"--jsonl", kBadOption, "", false, false, "unknown option: \n--jsonl\n"},
      {"--json=1", kBadOption, "", false, false, "unknown option: \n--json=1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    ov52_header header = defaults();
    run_options settings;
    option_findings found;
    EXPECT_EQ(c.mode, parse_option(&header, &settings, &found, c.argument));
    EXPECT_EQ(c.out, found.unknown_options);
    EXPECT_EQ(c.output, settings.output);
    EXPECT_EQ(c.json, settings.json);
    // Only the presence of an error is compared; its wording is printed on failure to help find
    // the cause.
    EXPECT_EQ(c.usage_error, !found.usage_error.empty()) << found.usage_error;
    EXPECT_EQ(bytes_of(defaults()), bytes_of(header));
  }
}

// The calls build on one header, so their order is part of the test. A number overwrites just the
// first 4 bytes of the 32-byte field, low byte first: after ABCDEFGH, -i5 leaves 05 00 00 00 and
// then EFGH. The text form fills the whole field, so an empty -i@ clears what both left behind.
TEST(ParseOption, SerialNumberForms) {
  ov52_header header = defaults();
  run_options settings;
  option_findings found;
  parse_option(&header, &settings, &found, "-i@ABCDEFGH");
  parse_option(&header, &settings, &found, "-i5");
  EXPECT_EQ(std::string("\x05\0\0\0EFGH", 8) + std::string(24, '\0'),
            std::string(reinterpret_cast<char*>(header.id), 32));
  parse_option(&header, &settings, &found, "-i@");
  EXPECT_EQ(std::string(32, '\0'), std::string(reinterpret_cast<char*>(header.id), 32));
  EXPECT_EQ(1, header.id_select);
}

// The fields are filled first so that clearing them can be seen; on a default header an option
// that did nothing would pass as well. Clearing the password does not switch security_select back
// off.
TEST(ParseOption, EmptyValuesClearTextButKeepSelects) {
  ov52_header header = defaults();
  run_options settings;
  option_findings found;
  parse_option(&header, &settings, &found, "-pqrs864207");
  parse_option(&header, &settings, &found, "-tname");
  parse_option(&header, &settings, &found, "-p");
  parse_option(&header, &settings, &found, "-t");
  EXPECT_EQ(std::string(12, '\0'), std::string(header.pass, 12));
  EXPECT_EQ(std::string(10, '\0'), std::string(header.target_name, 10));
  EXPECT_EQ(1, header.security_select);
}

// One option file and the state expected after reading it into a default header.
struct option_file_case {
  const char* name;
  std::string contents;
  // The mode handed to read_option_file(), as if chosen before the file was read.
  run_mode incoming;
  // The mode returned. An accepted option turns none into create but leaves another incoming mode
  // alone; a mode option in the file replaces it.
  run_mode mode;
  // The expected text of found.unknown_options, one heading and option for each line that was not
  // understood.
  std::string printed;
  std::string target_name;  // what -t lines left, 10 bytes
  uint8_t verify;
};

TEST(ReadOptionFile, Lines) {
  // The target name and its letter use up the 1023 bytes, so -v1 lies just past the cut. If the
  // rest of the line were read as a new line, -v1 would apply and verify would be 1; both cases
  // that use this text expect 0.
  const std::string long_line = "-t" + std::string(1021, 'L') + "-v1 ok";  // 1023 bytes parsed
  option_file_case cases[] = {
      {"options and comments", "# settings\n\n  \t-t58213   more words\nv1 is not an option\n-v1\n",
       run_mode::none, run_mode::create, "", std::string("58213\0\0\0\0\0", 10), 1},
      {"CRLF line ends", "-tab\r\n-v1\r\n", run_mode::none, run_mode::create, "",
       std::string("ab\0\0\0\0\0\0\0\0", 10), 1},
      {"no newline at the end", "-v1", run_mode::none, run_mode::create, "", std::string(10, '\0'), 1},
      {"unknown lines only", "-x\n  -V1 comment\n", run_mode::none, run_mode::none,
       "unknown option: \n-x\nunknown option: \n-V1\n", std::string(10, '\0'), 0},
      {"unknown line skipped, others apply", "-x\n-v1\n", run_mode::none, run_mode::create,
       "unknown option: \n-x\n", std::string(10, '\0'), 1},
      {"no option lines", "# nothing\n", run_mode::check, run_mode::check, "", std::string(10, '\0'), 0},
      {"only unknown lines keep the incoming mode", "-x\n", run_mode::checksum, run_mode::checksum,
       "unknown option: \n-x\n", std::string(10, '\0'), 0},
      {"incoming mode kept", "-v1\n", run_mode::checksum, run_mode::checksum, "", std::string(10, '\0'), 1},
      {"last mode wins", "-c\n--help\n", run_mode::none, run_mode::help, "", std::string(10, '\0'), 0},
      {"verify", "-c\n--verify\n", run_mode::none, run_mode::verify, "", std::string(10, '\0'), 0},
      {"nested option file does nothing", "-fother.txt\n", run_mode::none, run_mode::create, "",
       std::string(10, '\0'), 0},
      {"over-long line is one line", long_line + "\n-tnext\n", run_mode::none, run_mode::create, "",
       "next" + std::string(6, '\0'), 0},
      {"over-long line truncated", long_line + "\n", run_mode::none, run_mode::create, "",
       std::string(10, 'L'), 0},
      {"NUL ends an option", std::string("-v1\0-x\n-b1\n", 11), run_mode::none, run_mode::create, "",
       std::string(10, '\0'), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_directory dir;
    // No other.txt is written, yet the case with -fother.txt expects an empty err: an -f line in
    // an option file is accepted without the named file being opened.
    write_file("options.txt", c.contents);
    ov52_header header = defaults();
    run_options settings;
    option_findings found;
    std::string err;
    EXPECT_EQ(c.mode, read_option_file(&header, &settings, &found, c.incoming, "options.txt", &err));
    EXPECT_EQ(c.printed, found.unknown_options);
    // Unknown lines are findings and not failures, so err stays empty even when no line of the
    // file could be used.
    EXPECT_EQ("", err);
    // The field is read with its full length of 10 because a name that fills it has no terminating
    // NUL; the expected strings carry their padding for the same reason.
    EXPECT_EQ(c.target_name, std::string(header.target_name, 10));
    EXPECT_EQ(c.verify, header.verify_select);
  }
}

TEST(ReadOptionFile, UnreadableFileIsAnError) {
  scratch_directory dir;
  std::filesystem::create_directory("folder");
  // The two rows fail at different steps: the missing file cannot be opened, while a directory
  // opens on Unix and fails at the first read. The ends of the messages are the system's own error
  // texts.
  struct {
    const char* path;
    std::string err;
  } cases[] = {
      {"missing.txt", "cannot open option file 'missing.txt': No such file or directory"},
      {"folder", "cannot read option file 'folder': Is a directory"},
  };
  for (const auto& c : cases) {
    ov52_header header = defaults();
    run_options settings;
    option_findings found;
    std::string err;
    // The incoming mode is check, so a result of none shows that a failed read drops it instead of
    // passing it through.
    EXPECT_EQ(run_mode::none, read_option_file(&header, &settings, &found, run_mode::check, c.path, &err));
    EXPECT_EQ(c.err, err);
  }
}

// Runs read_option_args() on a list without the program name. Settings and findings are local to
// the call and lost afterwards, apart from the unknown options if the caller asks for them; the
// header belongs to the caller and keeps its edits from one call to the next.
run_mode args(ov52_header* header, std::vector<const char*> arguments, run_mode incoming = run_mode::none,
              std::string* unknown = nullptr) {
  // The first argument is the program name, as in main(), and is not read as an option; without it
  // the first real argument would be skipped.
  arguments.insert(arguments.begin(), "ovpack");
  run_options settings;
  option_findings found;
  run_mode mode = read_option_args(header, &settings, &found, incoming, static_cast<int>(arguments.size()),
                                   const_cast<char**>(arguments.data()));
  if (unknown)
    *unknown = found.unknown_options;
  return mode;
}

TEST(ReadOptionArgs, Pass) {
  ov52_header header = defaults();
  // Arguments without a leading dash, the empty one included, are passed over without an error.
  // The lone 1 is not joined to -v1 either.
  EXPECT_EQ(run_mode::create, args(&header, {"app.bin", "", "-v1", "1"}));
  EXPECT_EQ(1, header.verify_select);
  EXPECT_EQ(run_mode::version, args(&header, {"-c", "--version"}));
  // Both orders are tried, here and in the next line, because the last mode option wins and
  // neither mode outranks the other.
  EXPECT_EQ(run_mode::verify, args(&header, {"-c", "--verify"}));
  EXPECT_EQ(run_mode::checksum, args(&header, {"--verify", "-c"}));
  EXPECT_EQ(run_mode::verify, args(&header, {"-v1"}, run_mode::verify));
  // This also sets verify_select back to 0 after the earlier -v1 calls on the same header. The
  // last check of the test, that the final -v1 was not applied, depends on it.
  EXPECT_EQ(run_mode::checksum, args(&header, {"-v0"}, run_mode::checksum));

  std::string unknown;
  // Reading arguments stops at the first unknown option and returns none, so the -c after it does
  // not choose a mode. An option file behaves differently: it skips the unknown line and applies
  // the rest.
  EXPECT_EQ(run_mode::none, args(&header, {"-b1", "-x", "-c", "-v1"}, run_mode::none, &unknown));
  EXPECT_EQ("unknown option: \n-x\n", unknown);
  EXPECT_EQ(1, header.buzzer_select);  // applied before the unknown option
  EXPECT_EQ(0, header.verify_select);  // never reached
}

}  // namespace

namespace {

// Gives the stored warnings in the wording for a run that goes on, such as "stores" and "is
// ignored". Comparing the whole list checks their number and order along with the text.
std::vector<std::string> texts(const diagnostics& warnings) {
  std::vector<std::string> lines;
  for (const warning& w : warnings.warnings())
    lines.push_back(in_tense(w.text, false));
  return lines;
}

// The warning an option gives, or none; the value stored is tested above.
TEST(ParseOption, Warnings) {
  // An empty value, as in -v or -a, gives no warning by itself. -a-1 passes silently while -v-1
  // warns, since only the one-byte options check the range 0 to 255. In -a08 the leading 0 selects
  // octal, where 8 is no digit, so 0 is stored. Control characters are shown as octal escapes, and
  // a password that is too long is described by its length without being repeated, unlike a target
  // name.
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
    run_options settings;
    option_findings found;
    parse_option(&header, &settings, &found, c.argument);
    // Holds one entry or none, so a case fails on a second warning as well as on a wrong one.
    std::vector<std::string> expected;
    if (!c.warning.empty())
      expected.push_back(c.warning);
    EXPECT_EQ(expected, texts(found.warnings));
  }
}

// Under --strict nothing is stored or ignored: the run stops. The lines say
// what would have happened.
TEST(ParseOption, StrictWarningsSayWhatWouldHaveHappened) {
  // Each warning is stored once in a form that in_tense() can put either way, so these lines must
  // match the ones above in all but the verbs. -a8000h is read as decimal 8000, which is 0x1f40,
  // because only a 0x in front makes a number hexadecimal.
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    ov52_header header = defaults();
    run_options settings;
    option_findings found;
    parse_option(&header, &settings, &found, c.argument);
    // An assertion that ends the test, because the next line reads the first warning and must not
    // do so on an empty list.
    ASSERT_EQ(1u, found.warnings.warnings().size());
    EXPECT_EQ(c.line, in_tense(found.warnings.warnings()[0].text, true));
  }
}

// --strict does not take the loose matching of --check: a shortened, lengthened or upper-case
// spelling is unknown. A near miss must leave the setting off, which is why each spelling gets
// settings of its own.
TEST(ParseOption, StrictIsMatchedWhole) {
  ov52_header header = defaults();
  run_options settings;
  option_findings found;
  EXPECT_EQ(kKeep, parse_option(&header, &settings, &found, "--strict"));
  EXPECT_TRUE(settings.strict);
  EXPECT_EQ(bytes_of(defaults()), bytes_of(header));
  for (const char* argument : {"--stric", "--strictly", "--STRICT"}) {
    SCOPED_TRACE(argument);
    run_options other;
    option_findings other_found;
    EXPECT_EQ(kBadOption, parse_option(&header, &other, &other_found, argument));
    EXPECT_FALSE(other.strict);
  }
}

TEST(ReadOptionFile, WarningsNameTheFileAndLine) {
  scratch_directory dir;
  write_file("o.txt", "# settings\n-a 0x8000\n-v1 on\n-y\n-p\n-t \r\n-tABCDEFGHIJK\n");
  ov52_header header = defaults();
  run_options settings;
  option_findings found;
  std::string err;
  EXPECT_EQ(run_mode::create, read_option_file(&header, &settings, &found, run_mode::none, "o.txt", &err));
  EXPECT_EQ("unknown option: \n-y\n", found.unknown_options);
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
  EXPECT_EQ(expected, texts(found.warnings));
  // The place put in front of each warning must be cleared when the file ends; otherwise a warning
  // added later to the same findings would name this file and its last line.
  EXPECT_EQ("", found.warnings.where);
}

TEST(ReadOptionArgs, WarningsNameTheArgument) {
  // The list is built here because args() does not hand back the warnings. Positions count from
  // the program name as 0 and include file names, so -v7 after app.bin is argument 2.
  std::vector<const char*> arguments = {"ovpack", "app.bin", "-v7", "-d1"};
  ov52_header header = defaults();
  run_options settings;
  option_findings found;
  read_option_args(&header, &settings, &found, run_mode::none, static_cast<int>(arguments.size()),
                   const_cast<char**>(arguments.data()));
  EXPECT_EQ(std::vector<std::string>{"argument 2: '-v7' stores 7, which -v does not define; -v takes 0 or 1"},
            texts(found.warnings));
}

}  // namespace

namespace {

// The file names of --output and --add may be quoted in an option file to
// hold blanks; other options end at a blank, and a name without a quote
// followed by more words is an error.
TEST(ReadOptionFile, QuotedFileNames) {
  // Inside quotes a backslash escapes only a quote or another backslash, so a\x keeps its
  // backslash. That is also why a name ending in \" is still open at the line end. Text right
  // after the closing quote belongs to the value: ""tail gives tail, and the @0x8000 behind a
  // quoted --add name is still read as its address. Without quotes, more words are an error unless
  // they start a comment, since the name would be cut silently.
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
      {"--output=plain name\n", "", nullptr,
       "option file 'o.txt' line 1: the file name of '--output' ends at the first blank, which would cut "
       "'plain name' to 'plain', and words after a name are a comment only after '#', ';' or '//'; quote it: "
       "--output=\"plain name\""},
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
    run_options settings;
    option_findings found;
    std::string err;
    read_option_file(&header, &settings, &found, run_mode::none, "o.txt", &err);
    EXPECT_EQ("", err);
    EXPECT_EQ(c.output, settings.output);
    // Stops the test on a wrong count, since the checks below index the first entry. Rows without
    // an added name require the list to be empty.
    ASSERT_EQ(c.added ? 1u : 0u, settings.image.choices.added.size());
    if (c.added) {
      EXPECT_EQ(c.added, settings.image.choices.added[0].name);
      EXPECT_EQ(0x8000u, settings.image.choices.added[0].address);
    }
    EXPECT_EQ(c.usage_error, found.usage_error);
  }
}

}  // namespace
