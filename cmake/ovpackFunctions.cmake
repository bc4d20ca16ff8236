# ovpack_add_data_file(<target> IMAGE <file> OUTPUT <file>
#                      [OPTION_FILES <files>...] [OPTIONS <options>...]
#                      [DEPENDS <targets or files>...])
#
# Adds a custom command that packs IMAGE into the data file OUTPUT with
# ovpack::ovpack, and a target <target>, built by default, that depends on
# it. The data file is made again when the image, an option file or the tool
# changes. A relative IMAGE or option file is taken from the current source
# directory, a relative OUTPUT in the current binary directory; IMAGE may be
# a generator expression such as $<TARGET_FILE:firmware>, and the target
# named in such an expression is built first. OPTIONS are passed as they
# are (-t58213 -a0x8000), after the option files, so they override them.
#
# An image that another rule makes (a post-link objcopy to Intel HEX, say)
# needs DEPENDS naming that rule's target or file, as add_custom_command's
# DEPENDS takes them: a file dependency alone does not order the rule first
# in every generator (the Makefile generators find no rule for an image
# made in another directory). A target named there may be defined after
# the call.
#
# OUTPUT may hold generator expressions. With a multi-configuration
# generator (Ninja Multi-Config, Visual Studio, Xcode) every configuration
# shares the build tree, so OUTPUT needs $<CONFIG>, as in
# OUTPUT $<CONFIG>/line3.ovp, or each configuration overwrites the data
# file of the last; the function warns if it is missing. An OUTPUT that
# starts with a generator expression is left as it is (CMake takes it from
# the current binary directory if it evaluates to a relative path).
function(ovpack_add_data_file target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "IMAGE;OUTPUT" "OPTION_FILES;OPTIONS;DEPENDS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "ovpack_add_data_file(${target}): unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_IMAGE OR NOT arg_OUTPUT)
    message(FATAL_ERROR "ovpack_add_data_file(${target}): IMAGE <file> and OUTPUT <file> are required")
  endif()

  set(image "${arg_IMAGE}")
  if(NOT image MATCHES "^\\$<" AND NOT IS_ABSOLUTE "${image}")
    set(image "${CMAKE_CURRENT_SOURCE_DIR}/${image}")
  endif()
  set(output "${arg_OUTPUT}")
  if(NOT output MATCHES "^\\$<" AND NOT IS_ABSOLUTE "${output}")
    set(output "${CMAKE_CURRENT_BINARY_DIR}/${output}")
  endif()
  # The Makefile generators do not make an output's directory, and one that
  # holds $<CONFIG> exists only once its configuration is built.
  get_filename_component(output_dir "${output}" DIRECTORY)
  if(output_dir STREQUAL "")
    set(output_dir .)
  endif()

  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config AND NOT arg_OUTPUT MATCHES "\\$<CONFIG[>:]")
    get_filename_component(name "${arg_OUTPUT}" NAME)
    message(WARNING "ovpack_add_data_file(${target}): every configuration of the multi-configuration"
                    " generator ${CMAKE_GENERATOR} writes the same OUTPUT ${arg_OUTPUT}, over the data file"
                    " of the last one built. Put $<CONFIG> in OUTPUT, as in OUTPUT $<CONFIG>/${name}")
  endif()

  set(option_files)
  set(option_file_args)
  foreach(file IN LISTS arg_OPTION_FILES)
    if(NOT IS_ABSOLUTE "${file}")
      set(file "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
    endif()
    list(APPEND option_files "${file}")
    list(APPEND option_file_args "-f${file}")
  endforeach()

  # ovpack takes the last argument without a leading "-" as the image, so
  # no option may stand apart from its value.
  foreach(option IN LISTS arg_OPTIONS)
    if(NOT option MATCHES "^-")
      message(FATAL_ERROR "ovpack_add_data_file(${target}): option '${option}' does not begin with '-';"
                          " write the value in the same argument, as in -t58213")
    endif()
  endforeach()

  # The log line is a command, not COMMENT: COMMENT evaluates generator
  # expressions only from CMake 3.26, and a name worked out from target
  # properties at configure time would miss per-configuration names and
  # $<CONFIG> in OUTPUT; every CMake evaluates a command's arguments, per
  # configuration. Without COMMENT the generator still announces the output
  # ("Generating line3.ovp"); an empty COMMENT would make Ninja print the
  # whole command line instead. The last "/" of an IMAGE that starts with a
  # generator expression may lie inside it, so such an IMAGE is named whole.
  if(arg_IMAGE MATCHES "^\\$<TARGET_FILE:([^>]+)>$")
    set(image_name "$<TARGET_FILE_NAME:${CMAKE_MATCH_1}>")
  elseif(arg_IMAGE MATCHES "^\\$<")
    set(image_name "${arg_IMAGE}")
  else()
    get_filename_component(image_name "${arg_IMAGE}" NAME)
  endif()

  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E echo "Packing ${image_name} into ${arg_OUTPUT}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_dir}"
    COMMAND ovpack::ovpack "${image}" ${option_file_args} ${arg_OPTIONS} "--output=${output}"
    DEPENDS "${image}" ${option_files} "$<TARGET_FILE:ovpack::ovpack>" ${arg_DEPENDS}
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${output}")

  # A file dependency on a generator expression does not order the targets
  # in every generator: the named target is made a dependency explicitly.
  if(arg_IMAGE MATCHES "\\$<TARGET_[A-Z_]*:([^>]+)>")
    add_dependencies(${target} "${CMAKE_MATCH_1}")
  endif()
endfunction()
