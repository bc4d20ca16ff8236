// Option files: the same options as the command line, one per line, with
// comments. The lines that read like a setting but set nothing, or less
// than they say, are warned about with the file and line.
#ifndef OVPACK_CLI_OPTION_FILE_H_
#define OVPACK_CLI_OPTION_FILE_H_

#include <string>

#include "cli/options.h"
#include "data_file/data_file.h"

namespace ovpack {

// Applies the options of an option file. Returns the mode the file chose
// on top of the incoming one; a file that chose nothing (no accepted line)
// returns the incoming mode, so harmless files never undo an earlier
// choice. A UTF-8 byte-order mark is skipped and UTF-16 with its mark is
// read as the text it holds; a line's text starts where line_start() says,
// and a byte-order mark on a later line warns. When the file cannot be
// opened or read, or is UTF-16 without a mark, *err says why and
// run_mode::none is returned.
//
// Lines end in LF, CR LF or a CR alone. An option ends at the first blank,
// and only the first 1023 bytes of its line are read (a longer line
// warns), except that a file name is read whole and may be quoted to hold
// blanks (option_file_names.h). A file name that would be read otherwise
// than meant (an unclosed quote, words after it, typographic quotes), or
// an option that needs its value in the same word, sets found->usage_error
// with the file and line, and the file is read no further.
run_mode read_option_file(ov52_header* header, run_options* options, option_findings* found, run_mode mode,
                          const char* path, std::string* err);

}  // namespace ovpack

#endif  // OVPACK_CLI_OPTION_FILE_H_
