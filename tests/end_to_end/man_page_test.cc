// The manual page formats cleanly and keeps up with the tool: every option
// letter that parse_option accepts, and every row of the option table, has
// an entry of its own in the page.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/options.h"

using namespace ovpack;

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

std::string page_text() {
  std::ifstream in(OVPACK_MAN_PAGE);
  EXPECT_TRUE(in) << "cannot read " << OVPACK_MAN_PAGE;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The words beginning with "\-" on the tag lines of the page's items (the
// line after each .TP, and after each .TQ that adds a tag to one), such as
// "\-v", "\-i@" and "\-\-help".
std::set<std::string> tagged_options(const std::string& page) {
  std::set<std::string> words;
  std::istringstream lines(page);
  std::string line;
  bool tag = false;
  while (std::getline(lines, line)) {
    if (tag) {
      std::istringstream in(line);
      for (std::string word; in >> word;) {
        if (word.rfind("\\-", 0) == 0)
          words.insert(word);
      }
    }
    tag = line == ".TP" || line == ".TQ";
  }
  return words;
}

bool has_tag_starting(const std::set<std::string>& tags, const std::string& prefix) {
  for (const std::string& tag : tags) {
    if (tag.rfind(prefix, 0) == 0)
      return true;
  }
  return false;
}

// What a groff command prints on standard output and standard error, and
// whether it exited 0.
std::string groff_output(const std::string& arguments, bool* ok) {
  std::string command = "groff " + arguments + " " + OVPACK_MAN_PAGE + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(nullptr, pipe);
  std::string output;
  if (!pipe)
    return output;
  char chunk[512];
  while (size_t n = fread(chunk, 1, sizeof chunk, pipe))
    output.append(chunk, n);
  int status = pclose(pipe);
  *ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return output;
}

TEST(ManPage, FormatsWithoutWarnings) {
  // -t runs tbl, as man does for a page marked with '\" t; -rW1 is the
  // Windows build's text manual.
  for (const char* registers : {"", "-rW1"}) {
    SCOPED_TRACE(registers);
    bool ok = false;
    EXPECT_EQ("", groff_output(std::string("-t -man -ww -z ") + registers, &ok));
    EXPECT_TRUE(ok);
  }
}

// The Windows build's text manual (-rW1) leaves out the paths that only
// Linux has; the manual page keeps them. Both have the Windows section.
TEST(ManPage, WindowsTextLeavesOutTheLinuxPaths) {
  struct {
    const char* registers;
    bool linux_paths;
  } const cases[] = {{"", true}, {"-rW0", true}, {"-rW1", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.registers);
    bool ok = false;
    std::string text = groff_output(std::string("-t -man -Tascii -P-c -P-b -P-u ") + c.registers, &ok);
    ASSERT_TRUE(ok) << text;
    EXPECT_EQ(c.linux_paths, text.find("/usr/share/bash-completion/completions/ovpack") != std::string::npos);
    EXPECT_EQ(c.linux_paths, text.find("/dev/stdin") != std::string::npos);
    EXPECT_NE(std::string::npos, text.find("\nWINDOWS\n"));
  }
}

TEST(ManPage, HeaderCarriesTheVersion) {
  std::string page = page_text();
  std::string th = page.substr(page.find("\n.TH ") + 1);
  th = th.substr(0, th.find('\n'));
  EXPECT_NE(std::string::npos, th.find("\"ovpack 1.01\"")) << th;
}

TEST(ManPage, EveryOptionHasAnEntry) {
  std::set<std::string> tags = tagged_options(page_text());

  // The letters are whatever parse_option accepts.
  std::string letters;
  for (char c = '!'; c <= '~'; ++c) {
    if (c == '-')
      continue;
    ov52_header header;
    ov52_header_initialize(&header);
    // Bare, and with a value for the letters that need one (-o).
    bool known = false;
    for (const char* value : {"", "x"}) {
      const std::string argument = std::string("-") + c + value;
      CaptureStdout();
      run_options settings;
      option_findings found;
      known = known || parse_option(&header, &settings, &found, argument.c_str()) != kBadOption;
      GetCapturedStdout();
    }
    if (known)
      letters += c;
  }
  EXPECT_EQ("abcdfhiopqstv", letters);  // the probe finds the vocabulary
  // Every row of the option table: its letter, its serial-text form, its
  // long name, with its '=' where it takes a value.
  std::string table_letters;
  for (const option_row& row : option_table()) {
    SCOPED_TRACE(row.name ? row.name : std::string(1, row.letter));
    if (row.letter != '\0') {
      table_letters += row.letter;
      EXPECT_TRUE(has_tag_starting(tags, std::string("\\-") + row.letter)) << row.letter;
    }
    if (row.value == option_value::serial) {
      EXPECT_TRUE(has_tag_starting(tags, std::string("\\-") + row.letter + "@"));
    }
    if (!row.name)
      continue;
    std::string tag = "\\-\\-" + std::regex_replace(row.name, std::regex("-"), "\\-");
    if (row.value == option_value::none) {
      EXPECT_TRUE(tags.count(tag)) << tag;
    } else {
      EXPECT_TRUE(has_tag_starting(tags, tag + "=")) << tag;
    }
  }
  std::sort(table_letters.begin(), table_letters.end());
  EXPECT_EQ(letters, table_letters);
}

// The page's table of which options mean something in which mode says what
// the option table says: every option that is no mode of its own, in one
// row, and each cell as its modes have it.
TEST(ManPage, ModeTableFollowsTheOptionTable) {
  std::string page = page_text();
  size_t at = page.find(".SS Which options mean something in which mode");
  ASSERT_NE(std::string::npos, at);
  at = page.find("\n_\n", page.find(".TS", at));
  std::istringstream lines(page.substr(at + 3, page.find(".TE", at) - at - 3));
  // "\\-\\-max\\-fill" -> "--max-fill", and the words of a row to its cells.
  std::map<std::string, std::vector<std::string>> cells_of;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(std::regex_replace(line, std::regex("\\\\-"), "-"));
    std::string first;
    std::getline(in, first, '\t');
    std::vector<std::string> cells;
    for (std::string cell; std::getline(in, cell, '\t');)
      cells.push_back(cell);
    std::istringstream words(first);
    for (std::string word; words >> word;)
      EXPECT_TRUE(cells_of.emplace(word, cells).second) << word << " has two rows";
  }
  const run_mode columns[] = {run_mode::create, run_mode::checksum, run_mode::check, run_mode::verify,
                              run_mode::extract};
  size_t listed = 0;
  for (const option_row& row : option_table()) {
    // -f and --strict mean something everywhere, and a mode option is one.
    if (row.chooses != run_mode::none || row.command_line_only || row.used_in == 0xffff)
      continue;
    std::vector<std::string> expected;
    for (run_mode mode : columns) {
      if (row.used_in & mode_bit(mode))
        expected.push_back("yes");
      else if (mode == run_mode::verify && (row.used_in & kVerifyWithImage))
        expected.push_back("with --expect");
      else
        expected.push_back("no");
    }
    for (const std::string& word : {row.letter ? std::string("-") + row.letter : std::string(),
                                    row.name ? std::string("--") + row.name : std::string()}) {
      if (word.empty())
        continue;
      SCOPED_TRACE(word);
      ASSERT_TRUE(cells_of.count(word)) << "not in the table";
      EXPECT_EQ(expected, cells_of[word]);
      ++listed;
    }
  }
  EXPECT_EQ(listed, cells_of.size()) << "the table names an option the option table does not have";
}

}  // namespace
