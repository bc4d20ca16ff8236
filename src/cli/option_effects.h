// What each option of the table does when applied: the header fields it
// sets, the choices of the run, or the mode it chooses. The table
// (option_table.cc) names one of these for every row.
#ifndef OVPACK_CLI_OPTION_EFFECTS_H_
#define OVPACK_CLI_OPTION_EFFECTS_H_

#include "cli/option_table.h"

namespace ovpack {

struct ov52_header;
struct run_options;
struct option_findings;

// What an option applies to.
struct option_context {
  const option_row& row;
  ov52_header* header;
  run_options* options;
  option_findings* found;
};

// The header fields and the run's own settings (option_effects.cc).
option_answer apply_verify_select(const option_context& c, const char* argument, const char* value);
option_answer apply_tvsrc_select(const option_context& c, const char* argument, const char* value);
option_answer apply_buzzer_select(const option_context& c, const char* argument, const char* value);
option_answer apply_target_name(const option_context& c, const char* argument, const char* value);
option_answer apply_program_address(const option_context& c, const char* argument, const char* value);
option_answer apply_serial(const option_context& c, const char* argument, const char* value);
option_answer apply_serial_address(const option_context& c, const char* argument, const char* value);
option_answer apply_password(const option_context& c, const char* argument, const char* value);
option_answer apply_output(const option_context& c, const char* argument, const char* value);
option_answer apply_quiet(const option_context& c, const char* argument, const char* value);
option_answer apply_option_file(const option_context& c, const char* argument, const char* value);
option_answer apply_strict(const option_context& c, const char* argument, const char* value);
option_answer apply_json(const option_context& c, const char* argument, const char* value);
option_answer apply_map(const option_context& c, const char* argument, const char* value);
// A mode option; the modes that read one data file warn of a value glued
// to them, which reads like that file's name but is dropped.
option_answer apply_mode(const option_context& c, const char* argument, const char* value);

// How the image is read and what goes into it (image_options.cc).
option_answer apply_format(const option_context& c, const char* argument, const char* value);
option_answer apply_max_fill(const option_context& c, const char* argument, const char* value);
option_answer apply_add(const option_context& c, const char* argument, const char* value);
option_answer apply_crop(const option_context& c, const char* argument, const char* value);
option_answer apply_exclude(const option_context& c, const char* argument, const char* value);
option_answer apply_only_section(const option_context& c, const char* argument, const char* value);
option_answer apply_remove_section(const option_context& c, const char* argument, const char* value);
option_answer apply_pad_to(const option_context& c, const char* argument, const char* value);
option_answer apply_lpc_checksum(const option_context& c, const char* argument, const char* value);
option_answer apply_uf2_family(const option_context& c, const char* argument, const char* value);
option_answer apply_expect(const option_context& c, const char* argument, const char* value);
option_answer apply_record_size(const option_context& c, const char* argument, const char* value);

}  // namespace ovpack

#endif  // OVPACK_CLI_OPTION_EFFECTS_H_
