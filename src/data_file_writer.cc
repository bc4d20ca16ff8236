#include "data_file_writer.h"

#include <cerrno>
#include <filesystem>

#include "image_chunks.h"
#include "input_file.h"
#include "output_file.h"

namespace {

// The image stream's own buffer would only add a copy: chunk_reader reads
// whole blocks.
FILE* open_image(const char* name, std::string* err) {
  return open_input("image", name, input_buffering::none, err);
}

std::string too_long_error(const char* name) {
  return "image " + quoted_name(name) + " is larger than 4294967295 bytes";
}

// Refuses an oversized regular file before spending minutes reading it;
// the scan still counts, for anything whose size is not known up front.
bool known_too_long(const char* name) {
  std::error_code ec;
  std::filesystem::path path(name);
  return std::filesystem::is_regular_file(path, ec) &&
         std::filesystem::file_size(path, ec) > kMaxProgramSize && !ec;
}

// Write failures are kept by the output file and reported when it commits.
enum class copy_status { ok, read_error };

copy_status program_copy(output_file* destination, FILE* source, image_totals* totals) {
  chunk_reader chunks(source);
  while (size_t n = chunks.next(totals)) {
    destination->write(chunks.chunk(), n);
    if (totals->size > kMaxProgramSize)
      break;
  }
  return ferror(source) ? copy_status::read_error : copy_status::ok;
}

}  // namespace

image_status program_property(FILE* image, ov52_header* header) {
  image_totals totals;
  chunk_reader chunks(image);
  while (chunks.next(&totals) != 0) {
    if (totals.size > kMaxProgramSize)
      return image_status::too_long;
  }
  if (ferror(image))
    return image_status::read_error;
  header->program_size.set(static_cast<uint32_t>(totals.size));
  header->program_checksum.set(totals.checksum);
  return image_status::ok;
}

bool create_ovpack(const char* image_name, const char* target, ov52_header* header, std::string* err) {
  if (image_name) {
    if (known_too_long(image_name)) {
      *err = too_long_error(image_name);
      return false;
    }
    FILE* image = open_image(image_name, err);
    if (!image)
      return false;
    image_status status = program_property(image, header);
    int error = errno;
    fclose(image);
    if (status == image_status::too_long) {
      *err = too_long_error(image_name);
      return false;
    }
    if (status == image_status::read_error) {
      *err = read_error("image", image_name, error);
      return false;
    }
  }

  header->checksum.set(ov52_header_sealed_checksum(header));

  output_file out;
  if (!out.open(target, err))
    return false;
  out.write(header, sizeof *header);
  if (image_name) {
    // The image is read a second time for the copy, so it must still be the
    // file that was measured: the header already promises its size and sum.
    FILE* image = open_image(image_name, err);
    if (!image)
      return false;
    image_totals copied;
    copy_status status = program_copy(&out, image, &copied);
    int error = errno;
    fclose(image);
    if (status == copy_status::read_error) {
      *err = read_error("image", image_name, error);
      return false;
    }
    if (copied.size != header->program_size.get() || copied.checksum != header->program_checksum.get()) {
      *err = "image " + quoted_name(image_name) + " changed while it was being copied";
      return false;
    }
  }
  return out.commit(err);
}
