#include "base/io_buffer.h"

namespace ovpack {

namespace {

// Allocated on first use, so a run that reads no file through it (a raw
// image, the header dump) never pays for it; freed at exit. The tool is one
// thread.
std::unique_ptr<unsigned char[]> run_block;
bool run_block_held = false;

unsigned char* new_block() {
  // new[] without an initialiser leaves the bytes as they are: the pages
  // are touched only as a reader fills them.
  return new unsigned char[io_buffer::kSize + io_buffer::kSlack];
}

}  // namespace

io_buffer::io_buffer() {
  if (run_block_held) {
    own_.reset(new_block());
    data_ = own_.get();
    return;
  }
  if (!run_block)
    run_block.reset(new_block());
  run_block_held = true;
  data_ = run_block.get();
}

io_buffer::~io_buffer() {
  if (!own_)
    run_block_held = false;
}

}  // namespace ovpack
