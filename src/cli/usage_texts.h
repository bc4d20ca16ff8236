// The fixed texts of the tool: the version banner, the short usage that a
// run which asked for nothing sensible gets, the long usage of --usage, and
// the help of --help, which is the long usage followed by every option it
// does not name.
#ifndef OVPACK_CLI_USAGE_TEXTS_H_
#define OVPACK_CLI_USAGE_TEXTS_H_

namespace ovpack {

extern const char kBanner[];
extern const char kShortUsage[];
extern const char kLongUsage[];

// The options the long usage leaves out (the long options, -i@, -h, -o and
// -q), grouped by what they are for; printed after the long usage. Made
// before main, as its --format line lists the image formats.
extern const char* const kMoreOptions;

}  // namespace ovpack

#endif  // OVPACK_CLI_USAGE_TEXTS_H_
