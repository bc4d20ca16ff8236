// An image from a pipe or standard input, where its reader must read it
// twice: its bytes are copied once to a temporary file beside the data
// file, which the reader then reads like any file. The temporary is removed
// however the run ends (platform/spool_file.h).
#ifndef OVPACK_IMAGE_SPOOLED_INPUT_H_
#define OVPACK_IMAGE_SPOOLED_INPUT_H_

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

#include "base/digest.h"

namespace ovpack {

// An input read from a pipe, which cannot be read again to tell what it
// held: its size and digest are taken as it is read, for the reports.
struct piped_input {
  explicit piped_input(std::string input_name) : name(std::move(input_name)) {}
  void add(const void* data, size_t count) {
    hash.add(data, count);
    size += count;
  }
  std::string name;
  uint64_t size = 0;
  digest hash;
};

// Where a run keeps them; a deque, so that each stays where it was made.
using piped_inputs = std::deque<piped_input>;

// The most that is copied of a pipe or device: 4 GiB, what an image can
// hold. A pipe has no size to judge it by, and /dev/zero never ends.
constexpr uint64_t kMaxSpoolSize = uint64_t{1} << 32;

// Copies head, then the rest of from, into a new temporary file in
// directory and closes from. Returns the temporary, positioned at its
// start; on failure null with *err (name names the image in it). With
// piped, every byte copied is added to it. A raw image placed at
// *raw_address is copied no further than 4 GiB in the address space, any
// other input no further than kMaxSpoolSize; past that the copy fails,
// checked before each write.
FILE* spool_stream(FILE* from, const std::string& head, const char* name, const std::string& directory,
                   std::string* err, piped_input* piped = nullptr, const uint32_t* raw_address = nullptr);

}  // namespace ovpack

#endif  // OVPACK_IMAGE_SPOOLED_INPUT_H_
