// The end of a line in the text files the tool writes for other tools and
// editors: what the system's own text files end their lines with.
#ifndef OVPACK_PLATFORM_LINE_END_H_
#define OVPACK_PLATFORM_LINE_END_H_

namespace ovpack {

// "\r\n" on Windows, "\n" elsewhere.
const char* native_line_end();

}  // namespace ovpack

#endif  // OVPACK_PLATFORM_LINE_END_H_
