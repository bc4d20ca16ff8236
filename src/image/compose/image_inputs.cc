/*
 * Turns the request of a run into the one run_image the writer takes. open_run_image lists the
 * main image and the added ones as inputs, then goes one of two ways. With no choice to apply,
 * open_single opens the one input and moves what it finds into the result. Otherwise add_input
 * indexes each input into a merged_image, whose blocks are filtered by address and then laid out
 * together. Both ways share the settings made by layout_of, and both stop at the first failure
 * with the error line in *err.
 */
#include "image/compose/image_inputs.h"

#include <cstdio>
#include <cstring>

#include "base/quoting.h"
#include "base/wording.h"
#include "image/compose/address_filter.h"
#include "image/compose/merged_image.h"
#include "image/open_image.h"
#include "image/raw_image.h"

namespace ovpack {

namespace {

// Only the wording is made here. The callers decide what counts as empty, as a pipe, a raw file
// and an indexed image each tell it differently.
std::string empty_warning(const char* name) {
  return "image " + quoted_name(name) + " is empty";
}

// For a raw image -a only sets the header's field, so one that runs past
// 0xffffffff has always been packed; but no format with addresses holds
// it, and --extract of its data file to one fails.
std::string past_the_top_warning(const char* name, uint64_t size, uint32_t address) {
  // The sum is done in 64 bits because the room at address 0 is 4294967296, which 32 bits cannot
  // hold. At 0xfffffff0 the room is 16 bytes.
  const uint64_t room = (uint64_t{1} << 32) - address;
  return "image " + quoted_name(name) + " of " + std::to_string(size) + " bytes at " + address_text(address) +
         " reaches past 4 GiB: its last byte would be at " + address_text(address + size - 1) + ", above " +
         address_text(0xffffffff) + "; " + either("it is packed", "it would be packed") +
         " as given, but no image format with addresses can hold it (give a lower -a, or only the first " +
         (room == 1 ? std::string("byte") : std::to_string(room) + " bytes") + " of the image)";
}

// One image, and no choice that needs the model: read exactly as a run
// without --add, --crop, --exclude and --pad-to always was.
bool open_single(const char* name, image_format format, const layout_settings& settings, run_image* out,
                 std::string* err) {
  opened_image opened;
  if (!open_image(name, format, settings, &opened, err))
    return false;
  // The format found goes out before the raw and addressed cases part, since open_run_image checks
  // the section and family options against it afterwards.
  out->format = opened.format;
  out->inputs.emplace_back(name, opened.format);
  if (opened.format != image_format::raw) {
    out->sets_address = true;
    out->start_address = opened.laid_out.start_address;
    out->source = std::move(opened.laid_out.source);
    out->warnings = std::move(opened.laid_out.warnings);
    out->family_id = opened.laid_out.family_id;
    out->notes = std::move(opened.laid_out.notes);
    out->pieces = std::move(opened.laid_out.pieces);
    return true;
  }
  // A raw image from a pipe already comes with its source, so it must not be opened by name again.
  // Its size is not compared with the room below 4 GiB here, unlike that of a raw file.
  if (opened.raw_pipe) {
    if (opened.empty)
      out->warnings.push_back(empty_warning(name));
    out->source = std::move(opened.raw_pipe);
    return true;
  }
  auto raw = std::make_unique<raw_image>();
  if (!raw->open(name, err))
    return false;
  if (raw->known_empty())
    out->warnings.push_back(empty_warning(name));
  // An image that ends exactly at the top draws no warning: at 0xfffffff0 the room is 16, so 16
  // bytes pass and 17 are warned about. It stays a warning and the source is still handed over.
  if (raw->known_size() > (uint64_t{1} << 32) - settings.address)
    out->warnings.push_back(past_the_top_warning(name, raw->known_size(), settings.address));
  out->source = std::move(raw);
  return true;
}

// One image to read, in the order of the merge. name is borrowed from the caller's argument or
// from the request's strings, so both must outlive the list. added and address_given together
// decide which inputs add_input refuses.
struct input {
  const char* name;
  image_format format;
  bool added;
  bool address_given;
  uint32_t address;
};

// "the merged image of 'boot.hex', 'app.hex' and 'cfg.hex'", for error
// lines about all of them.
std::string subject_of(const std::vector<input>& inputs) {
  std::vector<std::string> names;
  for (const input& in : inputs)
    names.push_back(quoted_name(in.name));
  return "the merged image of " + listed(names, " and ");
}

// --uf2-family with no UF2 input chooses nothing: a warning, as the run
// packs what it would without it. what is "image 'app.hex' is an Intel
// HEX file" or "no image given is one".
std::string unused_family_warning(uint32_t family, const std::string& what) {
  char id[16];
  // The text takes at most 11 bytes, \"0x\" with eight digits and the closing null, so 16 are
  // enough.
  snprintf(id, sizeof id, "0x%08x", static_cast<unsigned>(family));
  return std::string("--uf2-family=") + id + " chooses the blocks of a UF2 image, and " + what + ": it " +
         either("is", "would be") + " ignored";
}

// The one place the request becomes the settings of the readers and the
// layout.
layout_settings layout_of(const image_request& request, const std::string& spool_directory,
                          piped_inputs* pipes) {
  layout_settings settings;
  settings.address_given = request.address_given;
  settings.address = request.address;
  settings.max_fill = request.max_fill;
  settings.pad_to_given = request.choices.pad_to_given;
  settings.pad_to = request.choices.pad_to;
  settings.lpc_checksum = request.choices.lpc_checksum;
  settings.sections = request.choices.sections;
  settings.uf2_family = request.choices.uf2_family;
  settings.spool_directory = spool_directory;
  settings.pipes = pipes;
  settings.map = request.map;
  return settings;
}

// Reads one input's index into the merge; a raw one lies at its address.
bool add_input(const input& in, const layout_settings& settings, merged_image* merged, image_format* format,
               std::string* err) {
  opened_image opened;
  std::unique_ptr<indexed_image> image;
  if (!index_image(in.name, in.format, settings, &opened, &image, err, &in.address))
    return false;
  bool raw = opened.format == image_format::raw;
  // This can be checked only after indexing, because an added image is opened as automatic and its
  // format is known from then on. The main image is let through here even when the request gave an
  // address.
  if (!raw && in.added && in.address_given) {
    *err = "image " + quoted_name(in.name) + " is " + image_format_title(opened.format) +
           ", which carries its own addresses: give it as --add=" + in.name + " without an address";
    return false;
  }
  if (raw) {
    // Only an added raw image must bring an address. The main one without -a was entered with
    // address 0 and lies there.
    if (in.added && !in.address_given) {
      *err = "image " + quoted_name(in.name) +
             " is a raw image, which carries no address: give it as --add=" + in.name + "@ADDRESS";
      return false;
    }
    if (image->blocks.empty())
      merged->warnings.push_back(empty_warning(in.name));
  }
  *format = opened.format;
  // Ownership of the index passes to the merge here, so image must not be used after this line.
  merged->add(std::move(image), in.name);
  return true;
}

}  // namespace

// Returns true with a null source when there is neither a main nor an added image. usage_error is
// set only where the options themselves cannot be met; other failures leave it false.
bool open_run_image(const char* name, const image_request& request, const std::string& spool_directory,
                    piped_inputs* pipes, run_image* out, std::string* err) {
  const image_choices& choices = request.choices;
  const image_format format = request.format;
  const layout_settings settings = layout_of(request, spool_directory, pipes);
  const section_selection& sections = choices.sections;
  bool selects = !sections.only.empty() || !sections.remove.empty();
  std::vector<input> inputs;
  if (name)
    inputs.push_back(
        {name, format, false, settings.address_given, settings.address_given ? settings.address : 0});
  // The names point into request.choices.added. With no main image the first added one becomes
  // inputs[0], which then gives the reported format and the name passed to the layout.
  for (const added_image& a : choices.added)
    inputs.push_back({a.name.c_str(), image_format::automatic, true, a.address_given, a.address});
  if (inputs.empty())
    return true;
  int standard_inputs = 0;
  for (const input& in : inputs)
    standard_inputs += strcmp(in.name, "-") == 0;
  // Checked before anything is opened, as the first reader would use up standard input and leave
  // the second with nothing.
  if (standard_inputs > 1) {
    *err = "standard input ('-') is named as an image more than once; it can be read once";
    out->usage_error = true;
    return false;
  }
  // open_single is given name itself, so any() has to be true whenever name is null and only added
  // images are present.
  if (!choices.any()) {
    if (!open_single(name, format, settings, out, err))
      return false;
    if (selects && out->format != image_format::elf) {
      *err = std::string("--only-section and --remove-section choose the sections of an ELF image, and ") +
             "image " + quoted_name(name) + " is " + image_format_title(out->format);
      out->usage_error = true;
      return false;
    }
    if (choices.uf2_family && out->format != image_format::uf2)
      out->warnings.push_back(unused_family_warning(
          *choices.uf2_family, "image " + quoted_name(name) + " is " + image_format_title(out->format)));
    return true;
  }

  auto merged = std::make_unique<merged_image>();
  bool elf = false, uf2 = false;
  for (const input& in : inputs) {
    image_format found;
    if (!add_input(in, settings, merged.get(), &found, err))
      return false;
    elf = elf || found == image_format::elf;
    uf2 = uf2 || found == image_format::uf2;
    out->inputs.emplace_back(in.name, found);
    // in is a reference into inputs, so its address tells the first element. Looping over copies
    // would never match, and the format would keep its default.
    if (&in == &inputs[0])
      out->format = found;
  }
  // One ELF file among the inputs is enough. The check waits for the whole loop, since the ELF
  // file may come last.
  if (selects && !elf) {
    *err = std::string("--only-section and --remove-section choose the sections of an ELF image, and no ") +
           "image given is one";
    out->usage_error = true;
    return false;
  }
  if (choices.uf2_family && !uf2)
    merged->warnings.push_back(unused_family_warning(*choices.uf2_family, "no image given is one"));
  // An index that held no blocks to begin with skips this step, so the error about --crop and
  // --exclude appears only when they removed the last of the data.
  if (!merged->blocks.empty()) {
    filter_addresses(&merged->blocks, choices.crops, choices.excludes);
    if (merged->blocks.empty()) {
      *err = (inputs.size() > 1 ? subject_of(inputs) : "image " + quoted_name(inputs[0].name)) +
             ": no data is left after --crop and --exclude";
      return false;
    }
  }
  layout_settings layout = settings;
  if (inputs.size() > 1)
    layout.subject = subject_of(inputs);
  laid_out_image laid;
  if (!lay_out_image(inputs[0].name, std::move(merged), layout, &laid, err))
    return false;
  // Set for a raw image too: once it went through the merge and the layout it has an address,
  // while open_single leaves the flag false for one packed alone.
  out->sets_address = true;
  out->start_address = laid.start_address;
  out->source = std::move(laid.source);
  out->warnings = std::move(laid.warnings);
  out->family_id = laid.family_id;
  out->notes = std::move(laid.notes);
  out->pieces = std::move(laid.pieces);
  return true;
}

}  // namespace ovpack
