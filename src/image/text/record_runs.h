// Runs of plain data records, the bulk of every Intel HEX and S-record
// file, taken straight from a reader's window a vector at a time: the
// first pass finds their frames, the second decodes their data. Anything
// else ends a run, and the reader's general path takes it from there, with
// its error lines. A run reads up to 32 bytes past a record (the readers'
// windows have that room) and only starts records before its limit, which
// keeps every record it reads inside the window.
#ifndef OVPACK_IMAGE_TEXT_RECORD_RUNS_H_
#define OVPACK_IMAGE_TEXT_RECORD_RUNS_H_

#include <cstddef>
#include <cstdint>

namespace ovpack {

// Data records at consecutive addresses as the first pass finds them, each
// on a line of its own, its frame, digits and checksum checked.
struct record_frame {
  uint64_t address;  // Intel HEX: the first record's 16-bit address; S-record: the whole address
  uint32_t count;    // of data bytes, at least 1
  uint32_t offset;   // of the first record's mark, from the start of the run
  uint32_t line;     // of the first record: lines after the run's first
};

// Finds up to max frames of data records from *at; *at is left at the
// start of the first line not taken, *lines the lines (the records) taken.
// A record whose bytes run past the end of its address space (64 KiB for
// Intel HEX, 4 GiB for S-record) is not taken: the reader's general path
// knows what it may cross.
size_t intel_hex_frames(const char** at, const char* limit, record_frame* frames, size_t max,
                        uint64_t* lines);
size_t srecord_frames(const char** at, const char* limit, record_frame* frames, size_t max, uint64_t* lines);

// The second pass: decodes the data records the first pass checked into
// out at produced, while size - produced leaves room for one (room: the
// longest record and the decoder's slack). A record that is not such a one
// ends the run; the file's identity, checked after the second pass, tells
// whether the file changed in between.
struct data_run {
  unsigned char* out;
  size_t size;
  size_t room;
  size_t produced;
  uint64_t lines;      // taken
  uint64_t last_line;  // of the last record decoded, from the run's first
};

void intel_hex_data(const char** at, const char* limit, data_run* run);
void srecord_data(const char** at, const char* limit, data_run* run);

}  // namespace ovpack

#endif  // OVPACK_IMAGE_TEXT_RECORD_RUNS_H_
