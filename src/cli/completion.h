// The bash completion's words, from the option table and the format table:
// the build fills them into completion/ovpack.in, so that a new option or
// format is offered without an edit of the script.
#ifndef OVPACK_CLI_COMPLETION_H_
#define OVPACK_CLI_COMPLETION_H_

#include <string>

namespace ovpack {

// The script with every @KEY@ of the template replaced by its words. False,
// with *err naming it, for a key the tables do not fill.
bool fill_completion(const std::string& script_template, std::string* script, std::string* err);

}  // namespace ovpack

#endif  // OVPACK_CLI_COMPLETION_H_
