// The writer of the data file, in one pass over the image: the header's
// place is reserved, the image is copied into a temporary beside the target
// while it is summed, and the finished header is written at the start. The
// bytes summed are the bytes written, whatever happens to the image
// meanwhile.
//
// write() and commit() are apart so that the caller can report the result
// (and see that report reach its reader) before the target is replaced:
// a run that fails to report leaves the previous data file as it was.
#ifndef OVPACK_DATA_FILE_DATA_FILE_WRITER_H_
#define OVPACK_DATA_FILE_DATA_FILE_WRITER_H_

#include <string>

#include "data_file/data_file.h"
#include "image/image.h"
#include "platform/output_file.h"

namespace ovpack {

class data_file_writer {
 public:
  // Writes the data file of header and image (none: a header-only file)
  // into a temporary beside target, normally "ovpack.bin", and flushes it to
  // disk. Stores the image's size and program checksum and the header
  // checksum in *header. image_name names the image in error lines. On
  // failure *err says why; nothing is left behind.
  bool write(const char* target, const char* image_name, image_source* image, ov52_header* header,
             std::string* err);

  // Whether the commit can be expected to replace target (see
  // output_file::replaceable); on failure the written file is removed.
  bool replaceable(std::string* err) { return out_.replaceable(err); }

  // Replaces target with the written file. The temporary is removed if the
  // writer is destroyed without a commit.
  bool commit(std::string* err);

  // Whether the commit put the new file in place (its directory flush may
  // still have failed).
  bool in_place() const { return out_.in_place(); }

  // Where the written file is until the commit.
  const std::string& written_name() const { return out_.temporary_name(); }

 private:
  bool write_temporary(const char* image_name, image_source* image, ov52_header* header, std::string* err);

  output_file out_;
};

// Opens the named raw image (none: a header-only file), writes and commits:
// the whole create run without its report.
bool create_ovpack(const char* image_name, const char* target, ov52_header* header, std::string* err);

}  // namespace ovpack

#endif  // OVPACK_DATA_FILE_DATA_FILE_WRITER_H_
