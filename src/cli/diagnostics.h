// Warnings about what a run was asked to do: lines that are almost surely
// a slip (a value in the wrong argument, a number with a tail, a file that
// is not a data file) but that the tool's results have always allowed. They
// are collected while the run is read and printed before it acts, so that
// --strict, wherever it stands, can turn every one of them into an error.
#ifndef OVPACK_CLI_DIAGNOSTICS_H_
#define OVPACK_CLI_DIAGNOSTICS_H_

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace ovpack {

// What a warning is about decides the exit status when it is an error.
enum class warning_kind {
  usage,  // an argument or option the run was given
  data,   // a file that is not what the run needs
};

struct warning {
  warning_kind kind;
  std::string text;  // with its place in front, as printed after "ovpack: "
};

class diagnostics {
 public:
  // Where the option being applied came from ("argument 3", "option file
  // 'o.txt' line 2"); empty when unknown. It goes in front of what add()
  // records.
  std::string where;

  void add(const std::string& text, warning_kind kind = warning_kind::usage);

  bool empty() const { return warnings_.empty(); }
  const std::vector<warning>& warnings() const { return warnings_; }
  // Every warning printed so far, as printed after "ovpack: warning: ":
  // the JSON reports carry them.
  const std::vector<std::string>& printed() const { return printed_; }

  // The kind an error of all the collected warnings stands for: usage
  // when any is, so that a run with both exits as an option mistake.
  warning_kind worst() const;

  // Prints the collected lines and forgets them: "ovpack: warning: ..." or,
  // as errors, "ovpack: ...".
  void print(FILE* out, bool as_errors);

 private:
  std::vector<warning> warnings_;
  std::vector<std::string> printed_;
};

// An argument or value for a warning: quoted as file names are, and cut
// after kExcerptLength bytes with "..." after the quote, so that a line of
// a thousand characters does not become a warning of as many.
constexpr size_t kExcerptLength = 32;
std::string quoted_excerpt(const char* text);

}  // namespace ovpack

#endif  // OVPACK_CLI_DIAGNOSTICS_H_
