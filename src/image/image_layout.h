// The image model shared by the formats that carry addresses (Intel HEX,
// S-record, ELF, UF2): data blocks at addresses, laid out as the bytes of flash
// from the start address to the last data byte, gaps filled with 0xFF.
//
// A format reader's first pass checks the whole file and leaves an index of
// blocks (where each starts in the file); the bytes are read again, block by
// block in address order, while the writer copies them. The image is never
// held in memory, only the index.
#ifndef OVPACK_IMAGE_IMAGE_LAYOUT_H_
#define OVPACK_IMAGE_IMAGE_LAYOUT_H_

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/block_list.h"
#include "image/image.h"
#include "image/image_choices.h"
#include "image/spooled_input.h"
#include "platform/input_file.h"

namespace ovpack {

// Reads the bytes of blocks. A cursor keeps its own file position, so two
// cursors on one file may be read in turn.
class block_cursor {
 public:
  virtual ~block_cursor() = default;

  // Positions the cursor at byte skip of block (skip < block.length).
  virtual bool seek(const data_block& block, uint64_t skip, std::string* err) = 0;

  // Copies the next size bytes of the block into data; size never reaches
  // past the block's end. A shortfall is an error: the file changed.
  virtual bool read(unsigned char* data, size_t size, std::string* err) = 0;

  // Where the next byte comes from, for an error line: "line 7",
  // "section '.text'".
  virtual std::string place() const = 0;
};

// Where the bytes of a piece of the map (--map) come from.
struct piece_origin {
  std::string file;   // empty: the file of the image itself
  std::string place;  // in it: "lines 3-1026", "section '.text'"
};

// What a format reader's first pass leaves: the blocks, in file order.
class indexed_image {
 public:
  virtual ~indexed_image() = default;

  virtual std::unique_ptr<block_cursor> cursor() = 0;

  // Called after the last byte was read: false with *err when the file
  // changed meanwhile.
  virtual bool finish(std::string* err) = 0;

  // What the error about two blocks that put different bytes at one
  // address adds as the way out, when the format knows one; empty if not.
  virtual std::string conflict_advice(const data_block&, const data_block&) const { return ""; }

  // For --map: whether block next, which starts where block last ends,
  // goes on with last's piece of the map. A file's run of records is one
  // piece; an ELF section is a piece of its own.
  virtual bool same_piece(const data_block& last, const data_block& next) const;

  // For --map: where the bytes of a piece come from, from the first byte
  // first supplies to the last byte of last: the places a cursor names
  // there, joined ("lines 3-1026"). Reads the file; false with *err when it
  // changed (image_pieces.cc).
  virtual bool origin_of_piece(const data_block& first, const data_block& last, piece_origin* out,
                               std::string* err);

  block_list blocks;
  // What the reader left out or took on trust, each a whole warning line
  // ("image 'app.elf': section '.eeprom' ... is left out"), for the run to
  // print before it writes anything.
  std::vector<std::string> warnings;
  std::optional<uint32_t> family_id;  // UF2: the family of the first block that names one
  // What the reader left out as the device itself would, each a whole line
  // for the JSON report alone: no warning, as nothing is amiss.
  std::vector<std::string> notes;
};

// An indexed image read from a file that it owns and closes. The file is
// identified when the image is made and again when it has been read: the
// bytes come from two passes, which must have read the same file.
class file_image : public indexed_image {
 public:
  file_image(FILE* file, const char* name) : file_(file), name_(name) {
    identified_ = identify_file(file, &before_);
  }
  ~file_image() override { fclose(file_); }
  file_image(const file_image&) = delete;
  file_image& operator=(const file_image&) = delete;

  bool finish(std::string* err) override;

  FILE* file() const { return file_; }
  const char* name() const { return name_; }

 private:
  FILE* file_;
  const char* name_;
  file_identity before_;
  bool identified_;
};

constexpr uint64_t kDefaultMaxFill = uint64_t{16} << 20;

// What the readers and the layout go by; a run's come from its
// image_request, in one place (compose/image_inputs.cc).
struct layout_settings {
  bool address_given = false;  // -a on the command line or in an option file
  uint32_t address = 0;        // the value of -a
  uint64_t max_fill = kDefaultMaxFill;
  bool pad_to_given = false;  // --pad-to: 0xFF after the data up to pad_to
  uint64_t pad_to = 0;
  // What error lines call the image: empty for "image 'NAME'"; "the merged
  // image of 'boot.hex' and 'app.hex'" for a merge.
  std::string subject = {};
  section_selection sections = {};          // of ELF images
  std::optional<uint32_t> uf2_family = {};  // of UF2 images: --uf2-family
  // Where an input read twice is copied (from a pipe, or the ASCII copy
  // of a UTF-16 text); empty: the current directory.
  std::string spool_directory = {};
  // Where the size and digest of each input read from a pipe go, for the
  // reports; null: not taken.
  piped_inputs* pipes = nullptr;
  // --lpc-checksum: word 7 of the image set so that words 0..7 sum to 0.
  bool lpc_checksum = false;
  bool map = false;  // --map: the layout also lists its pieces
};

// A stretch of the laid-out image, as --map shows it.
struct image_piece {
  enum class kind { data, fill, padding };
  kind what = kind::data;
  uint64_t start = 0;
  uint64_t end = 0;          // exclusive
  piece_origin origin = {};  // of data: the file and the place in it
};

struct laid_out_image {
  std::unique_ptr<image_source> source;
  uint32_t start_address = 0;
  uint32_t size = 0;
  std::vector<std::string> warnings;  // the reader's, then the layout's
  std::optional<uint32_t> family_id;  // as indexed_image has it
  std::vector<std::string> notes;     // as indexed_image has them
  // With layout_settings::map: the image from start to end, in address
  // order: its data, the fill between, the padding up to --pad-to.
  std::vector<image_piece> pieces;
};

// Orders the blocks and applies the rules: overlapping blocks must hold the
// same bytes; the image starts at the lowest data address, or at -a when
// that is given and not above it; it ends at the last data byte, or at
// --pad-to when that is given and not below it; it fits the 32-bit program
// size; its fill stays within settings.max_fill. A sparse image (over 1 MiB
// of fill, nine times its data) is laid out with a warning that names the
// --crop that keeps its larger part. name is the image's file name, for error
// lines. On failure *err is the error line.
bool lay_out_image(const char* name, std::unique_ptr<indexed_image> image, const layout_settings& settings,
                   laid_out_image* out, std::string* err);

}  // namespace ovpack

#endif  // OVPACK_IMAGE_IMAGE_LAYOUT_H_
