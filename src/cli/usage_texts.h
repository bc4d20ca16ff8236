// The fixed texts of the tool: the version banner, the short usage that a
// run which asked for nothing sensible gets, and the long usage of --usage.
// --help follows the long usage with the options it does not name, which
// the option table writes (more_options_help()).
#ifndef OVPACK_CLI_USAGE_TEXTS_H_
#define OVPACK_CLI_USAGE_TEXTS_H_

namespace ovpack {

extern const char kBanner[];
extern const char kShortUsage[];
extern const char kLongUsage[];

}  // namespace ovpack

#endif  // OVPACK_CLI_USAGE_TEXTS_H_
