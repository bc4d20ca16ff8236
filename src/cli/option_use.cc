#include "cli/option_use.h"

#include <cstdint>
#include <string>
#include <vector>

#include "base/quoting.h"
#include "base/wording.h"

namespace ovpack {

namespace {

// The long option that chooses the mode an option is used in: --verify
// for --expect.
const option_row* home_option(const option_row& option) {
  for (const option_row& row : option_table())
    if (row.name && row.chooses != run_mode::none && (option.used_in & mode_bit(row.chooses)))
      return &row;
  return nullptr;
}

// An option as a warning shows it: a file name whole, as the file that is
// not read or written; a password never.
std::string shown(const given_option& given) {
  if (given.row->secret)
    return "-p";
  if (given.row->value == option_value::file_name)
    return quoted_name(given.word.c_str());
  return quoted_excerpt(given.word.c_str());
}

std::string placed(const given_option& given, const std::string& text) {
  return given.where.empty() ? text : given.where + ": " + text;
}

std::string ignored() {
  return either("is", "would be") + " ignored";
}

// The options of one way of reading a data file back have said which mode
// they belong to from the start; they keep their words.
std::string elsewhere_warning(const option_row& row, const given_option& last) {
  std::string option =
      row.value == option_value::file_name ? quoted_name(last.word.c_str()) : std::string("--") + row.name;
  return option + " is used by --" + home_option(row)->name + " alone; it " + ignored();
}

void warn_of_repeats(const option_row& row, const std::vector<given_option>& given, diagnostics* warnings) {
  for (size_t i = 0; i < given.size(); ++i) {
    if (given[i].row != &row)
      continue;
    const given_option* last = nullptr;
    for (size_t k = i + 1; k < given.size(); ++k)
      if (given[k].row == &row && given[k].source == given[i].source)
        last = &given[k];
    if (!last)
      continue;
    // Warned once for each place, at its first one.
    bool earlier = false;
    for (size_t k = 0; k < i; ++k)
      earlier = earlier || (given[k].row == &row && given[k].source == given[i].source);
    if (earlier)
      continue;
    std::string name = row.name ? std::string("--") + row.name : std::string("-") + row.letter;
    warnings->add(placed(*last, quoted_name(last->word.c_str()) + " replaces " +
                                    quoted_name(given[i].word.c_str()) + " (" + given[i].where +
                                    "): only the last " + name + " " + either("counts", "would count") +
                                    "; give it once"));
  }
}

// The modes (mode_bit, and kVerifyWithImage) a run of this mode is in.
uint16_t modes_of_run(run_mode mode, const run_options& options) {
  uint16_t bits = mode_bit(mode);
  if (mode == run_mode::verify && !options.image.expect.empty())
    bits |= kVerifyWithImage;
  return bits;
}

// The option that chooses a mode, as the warnings name it: "-c",
// "--verify"; "a create run" for the mode no option chooses.
std::string mode_option_name(run_mode mode) {
  for (const option_row& row : option_table()) {
    if (row.chooses != mode)
      continue;
    // -c is the checksum report's only name; --help is the help's usual one.
    if (!row.name)
      return std::string("-") + row.letter;
    return std::string("--") + row.name;
  }
  return "a create run";
}

}  // namespace

void warn_of_unused_options(run_mode mode, const run_options& options, const option_findings& found,
                            diagnostics* warnings) {
  uint16_t modes = modes_of_run(mode, options);
  for (const option_row& row : option_table()) {
    if (row.chooses != run_mode::none)
      continue;
    const given_option* first = nullptr;
    const given_option* last = nullptr;
    for (const given_option& given : found.given) {
      if (given.row != &row)
        continue;
      first = first ? first : &given;
      last = &given;
    }
    if (!first)
      continue;
    if (row.used_in & modes) {
      if (row.last_wins)
        warn_of_repeats(row, found.given, warnings);
    } else if (row.warns_elsewhere) {
      warnings->add(elsewhere_warning(row, *last));
    } else {
      // An image option with --verify waits only for the image to read.
      std::string mode_name = mode_option_name(mode);
      if (mode == run_mode::verify && (row.used_in & kVerifyWithImage))
        mode_name += " without --expect";
      warnings->add(placed(*first, shown(*first) + " is not used by " + mode_name + "; it " + ignored()));
    }
  }
}

}  // namespace ovpack
