#include "data_file/json_report.h"

#include <cstring>
#include <nlohmann/json.hpp>

namespace ovpack {

namespace {

// Keys stay in header field order, as in the dump.
using json = nlohmann::ordered_json;

// A JSON string holds Unicode text, a field holds bytes: each byte becomes
// the code point of the same number, so a byte outside printable ASCII is
// written as a \u00XX escape (or \n, \t, ...) and reads back as that byte.
std::string bytes_as_code_points(const unsigned char* bytes, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    unsigned char c = bytes[i];
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else {
      text += static_cast<char>(0xC0 | c >> 6);
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

// A text field up to its first zero byte, as the dump shows it.
json text_field(const void* field, size_t width) {
  const unsigned char* bytes = static_cast<const unsigned char*>(field);
  return bytes_as_code_points(bytes, strnlen(static_cast<const char*>(field), width));
}

std::string hex_bytes(const unsigned char* bytes, size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// The serial number is text when -i@ could have written it: printable
// ASCII up to the first zero byte, and zeros after it.
json serial_text(const unsigned char* id, size_t width) {
  size_t length = strnlen(reinterpret_cast<const char*>(id), width);
  if (length == 0)
    return nullptr;
  for (size_t i = 0; i < width; ++i) {
    bool printable = id[i] >= 0x20 && id[i] <= 0x7E;
    if (i < length ? !printable : id[i] != 0)
      return nullptr;
  }
  return bytes_as_code_points(id, length);
}

// A file name as the user typed it: UTF-8 text stays text; a name that is
// not valid UTF-8 has its bytes taken as code points, as the fields do.
json file_name(const char* name) {
  std::string text = name;
  try {
    (void)json(text).dump();
    return text;
  } catch (const json::type_error&) {
    return bytes_as_code_points(reinterpret_cast<const unsigned char*>(name), text.size());
  }
}

bool has_password(const ov52_header& header) {
  for (char c : header.pass) {
    if (c != '\0')
      return true;
  }
  return false;
}

json header_fields(const char* data_file, const ov52_header& h) {
  json object;
  object["file"] = file_name(data_file);
  object["signature"] =
      bytes_as_code_points(reinterpret_cast<const unsigned char*>(h.signature), sizeof h.signature);
  object["size"] = h.size.get();
  object["checksum"] = h.checksum.get();
  object["version"] = h.version;
  object["target_name"] = text_field(h.target_name, sizeof h.target_name);
  object["tvsrc_select"] = h.tvsrc_select;
  object["verify_select"] = h.verify_select;
  object["buzzer_select"] = h.buzzer_select;
  object["id_select"] = h.id_select;
  object["security_select"] = h.security_select;
  object["program_address"] = h.program_address.get();
  object["program_size"] = h.program_size.get();
  object["program_checksum"] = h.program_checksum.get();
  object["reserved"] = json::array({h.reserved[0], h.reserved[1]});
  object["id_address"] = h.id_address.get();
  object["id"] = {{"hex", hex_bytes(h.id, sizeof h.id)}, {"text", serial_text(h.id, sizeof h.id)}};
  object["password_set"] = has_password(h);
  return object;
}

// One line, pure ASCII: every other character is a \u escape.
std::string line(const json& object) {
  return object.dump(-1, ' ', true);
}

// What identifies the file and its image, and the tool that reports them.
void add_digests(json* object, const verify_result& read) {
  (*object)["sha256"] = read.file_digested ? json(sha256_text(read.file_sha256)) : json(nullptr);
  (*object)["image_sha256"] = read.digested ? json(sha256_text(read.image_sha256)) : json(nullptr);
  (*object)["image_crc32"] = read.digested ? json(read.image_crc32) : json(nullptr);
  (*object)["tool_version"] = OVPACK_VERSION;
}

json failure_entry(const verify_failure& failure, const verify_result& result, const json& signature) {
  json entry;
  entry["field"] = failure.field;
  switch (failure.shown_as) {
    case verify_failure::kind::secret:
      entry["differs"] = true;
      break;
    case verify_failure::kind::text:
      entry["stored"] = failure.stored;
      entry["expected"] = failure.expected;
      break;
    case verify_failure::kind::image:
      entry["stored_size"] = failure.stored_value;
      entry["expected_size"] = failure.expected_value;
      entry["expected_file"] = file_name(result.image_diff.expected_name.c_str());
      entry["first_address"] = result.image_diff.first_address;
      entry["differing_bytes"] = result.image_diff.count;
      break;
    case verify_failure::kind::number:
      // The signature is the one text among the integrity checks.
      if (strcmp(failure.field, "signature") == 0) {
        entry["stored"] = signature;
        entry["expected"] = "OV52";
      } else {
        entry["stored"] = failure.stored_value;
        // "more than 0xffffffff" in the text.
        entry["expected"] = failure.expected_more ? json{{"more_than", failure.expected_value}}
                                                  : json(failure.expected_value);
      }
      break;
  }
  return entry;
}

json verify_object(const char* data_file, const verify_result& result) {
  json object = header_fields(data_file, result.header);
  object["ok"] = result.failures.empty();
  // What was not measured is null, not a number that looks measured.
  object["image_size"] = result.image_size_known ? json(result.image_size) : json(nullptr);
  object["image_checksum"] = result.image_summed ? json(result.image_checksum) : json(nullptr);
  add_digests(&object, result);
  json failures = json::array();
  for (const verify_failure& failure : result.failures)
    failures.push_back(failure_entry(failure, result, object["signature"]));
  object["failures"] = failures;
  return object;
}

const char* kind_name(image_piece::kind what) {
  switch (what) {
    case image_piece::kind::fill:
      return "fill";
    case image_piece::kind::padding:
      return "padding";
    case image_piece::kind::data:
      break;
  }
  return "data";
}

// The report's last keys: the map when one was asked for, the warnings.
void add_map_and_warnings(json* object, report_map map, const report_warnings& warnings) {
  if (map) {
    json list = json::array();
    for (const image_piece& piece : *map) {
      bool data = piece.what == image_piece::kind::data;
      json entry;
      entry["start"] = piece.start;
      entry["end"] = piece.end;
      entry["size"] = piece.end - piece.start;
      entry["kind"] = kind_name(piece.what);
      entry["from"] = data ? file_name(piece.origin.file.c_str()) : json(nullptr);
      entry["place"] = data ? json(piece.origin.place) : json(nullptr);
      list.push_back(entry);
    }
    (*object)["map"] = list;
  }
  (*object)["warnings"] = warnings;
}

}  // namespace

std::string header_json(const char* data_file, const verify_result& read, const report_warnings& warnings,
                        report_map map) {
  json object = header_fields(data_file, read.header);
  add_digests(&object, read);
  add_map_and_warnings(&object, map, warnings);
  return line(object);
}

std::string create_json(const char* data_file, const char* image_name, const char* image_format,
                        const verify_result& written, std::optional<uint32_t> family_id,
                        const std::vector<input_report>& inputs, const std::vector<std::string>& notes,
                        const report_warnings& warnings, report_map map) {
  json object = header_fields(data_file, written.header);
  object["image"] = image_name ? file_name(image_name) : json(nullptr);
  object["image_format"] = image_format;
  // A field of the few formats that have it, not a null in every report.
  if (family_id)
    object["family_id"] = *family_id;
  add_digests(&object, written);
  json list = json::array();
  for (const input_report& input : inputs) {
    json entry;
    entry["file"] = file_name(input.file.c_str());
    entry["format"] = input.format;
    entry["size"] = input.digested ? json(input.size) : json(nullptr);
    entry["sha256"] = input.digested ? json(sha256_text(input.sha256)) : json(nullptr);
    list.push_back(entry);
  }
  object["inputs"] = list;
  if (!notes.empty())
    object["notes"] = notes;
  add_map_and_warnings(&object, map, warnings);
  return line(object);
}

std::string verify_json(const char* data_file, const verify_result& result, const report_warnings& warnings,
                        report_map map) {
  json object = verify_object(data_file, result);
  add_map_and_warnings(&object, map, warnings);
  return line(object);
}

std::string extract_json(const char* data_file, const verify_result& result, const char* output,
                         const char* output_format, uint64_t output_size, const report_warnings& warnings,
                         report_map map) {
  json object = verify_object(data_file, result);
  object["output"] = file_name(output);
  object["output_format"] = output_format;
  object["output_size"] = output_size;
  add_map_and_warnings(&object, map, warnings);
  return line(object);
}

}  // namespace ovpack
