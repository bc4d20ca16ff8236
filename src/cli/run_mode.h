// What a run does, and what one option answers about it. The two are kept
// apart: an option either keeps the mode chosen so far, chooses one, or is
// not one this tool takes, and only a real mode reaches the mode table.
#ifndef OVPACK_CLI_RUN_MODE_H_
#define OVPACK_CLI_RUN_MODE_H_

#include <cstdint>

namespace ovpack {

enum class run_mode : uint8_t {
  none,      // nothing chosen: the short usage
  create,    // write the data file
  version,   // the version banner
  usage,     // the banner and the long usage
  check,     // dump the header of a data file
  checksum,  // print the stored program checksum of a data file
  verify,    // check data files against their headers
  help,      // the banner, the long usage and the options it leaves out
  extract,   // write the image of a data file back out
};

// What applying one option answers.
struct option_answer {
  enum class kind : uint8_t {
    keep,    // applied; the mode chosen so far stands
    choose,  // applied, and it chooses mode
    bad,     // not an option of this tool, or one whose value it cannot use
  };
  kind what = kind::keep;
  run_mode mode = run_mode::none;

  friend bool operator==(const option_answer&, const option_answer&) = default;
};

inline constexpr option_answer kKeep{option_answer::kind::keep, run_mode::none};
inline constexpr option_answer kBadOption{option_answer::kind::bad, run_mode::none};
constexpr option_answer chosen(run_mode mode) {
  return {option_answer::kind::choose, mode};
}

}  // namespace ovpack

#endif  // OVPACK_CLI_RUN_MODE_H_
