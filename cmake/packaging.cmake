# What `cmake --install` puts where, the CMake package for firmware
# projects, and the packages CPack makes from it: on Linux a Debian package
# of the dynamically linked tool and, from the static one,
# ovpack-<version>-linux-<processor>.tar.gz; ovpack-<version>-win64.zip from
# the MinGW-w64 build.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(OVPACK_MAINTAINER "ovpack maintainers <maintainers@ovpack.example.org>" CACHE STRING
    "Name and mail address of the package's maintainer")

# The version lives in project() alone: the tool gets it as OVPACK_VERSION,
# the manual page and the changelog here and the packages from CPack below.
configure_file(man/ovpack.1.in ${CMAKE_CURRENT_BINARY_DIR}/ovpack.1 @ONLY)

if(WIN32)
  # Everything in one folder beside ovpack.exe, for unpacking anywhere;
  # find_package() looks in <folder>/cmake.
  set(ovpack_bin_dir .)
  set(ovpack_doc_dir .)
  set(ovpack_cmake_dir cmake)
else()
  set(ovpack_bin_dir ${CMAKE_INSTALL_BINDIR})
  set(ovpack_doc_dir ${CMAKE_INSTALL_DOCDIR})
  set(ovpack_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/ovpack)
endif()

install(TARGETS ovpack EXPORT ovpackTargets RUNTIME DESTINATION ${ovpack_bin_dir})
install(EXPORT ovpackTargets NAMESPACE ovpack:: DESTINATION ${ovpack_cmake_dir})
configure_package_config_file(cmake/ovpackConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/ovpackConfig.cmake
  INSTALL_DESTINATION ${ovpack_cmake_dir})
# 1.01 satisfies a request for 1.0 or 1.01, not 2. The tool runs on the
# build host, so a cross build for a 32-bit target may use it too.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/ovpackConfigVersion.cmake
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ovpackConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/ovpackConfigVersion.cmake
  cmake/ovpackFunctions.cmake DESTINATION ${ovpack_cmake_dir})

# The static tools, the portable one and the Windows one, hold libgcrypt
# and libgpg-error (the portable one also the GNU C Library), which are
# under the LGPL 2.1 or later: their archives carry the licence's text and
# a notice that names each library's Debian source package and says how to
# link the tool with changed libraries.
if(OVPACK_STATIC OR WIN32)
  set(OVPACK_LGPL_TEXT /usr/share/common-licenses/LGPL-2.1 CACHE FILEPATH
      "The LGPL 2.1's text, which the static tool's archive carries")
  if(NOT EXISTS ${OVPACK_LGPL_TEXT})
    message(FATAL_ERROR "The static tool's archive carries the LGPL 2.1's text, and OVPACK_LGPL_TEXT "
      "(${OVPACK_LGPL_TEXT}) is no file (Debian package base-files)")
  endif()
  set(lgpl_names libgcrypt libgpg-error)
  set(lgpl_archives ${OVPACK_GCRYPT_ARCHIVE} ${OVPACK_GPG_ERROR_ARCHIVE})
  if(NOT WIN32)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libc.a
      OUTPUT_VARIABLE libc OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    file(REAL_PATH ${libc} libc)
    list(APPEND lgpl_names "the GNU C Library")
    list(APPEND lgpl_archives ${libc})
  endif()
  set(OVPACK_LGPL_LIBRARIES "")
  foreach(name archive IN ZIP_LISTS lgpl_names lgpl_archives)
    # The package that installed the archive, then its source package.
    execute_process(COMMAND dpkg-query -S ${archive} OUTPUT_VARIABLE package RESULT_VARIABLE failed ERROR_QUIET)
    string(REGEX REPLACE "[:,].*" "" package "${package}")
    if(NOT failed)
      execute_process(COMMAND dpkg-query -W "-f=\${source:Package} \${source:Version}" ${package}
        OUTPUT_VARIABLE source RESULT_VARIABLE failed ERROR_QUIET)
    endif()
    if(failed)
      message(WARNING "No Debian package owns ${archive}: the notice names no source for ${name}")
      string(APPEND OVPACK_LGPL_LIBRARIES "  ${name}, from ${archive}\n")
      continue()
    endif()
    # The upstream version is the Debian one without its epoch and revision.
    string(REGEX REPLACE "^[^ ]+ ([0-9]+:)?(.*)-[^-]*$" "\\2" version "${source}")
    string(APPEND OVPACK_LGPL_LIBRARIES "  ${name} ${version}: Debian source package ${source}\n")
  endforeach()
  string(REGEX REPLACE "\n$" "" OVPACK_LGPL_LIBRARIES "${OVPACK_LGPL_LIBRARIES}")
  if(WIN32)
    set(OVPACK_LICENSE_FILE LICENSE.txt)
    set(OVPACK_LGPL_FILE LGPL-2.1.txt)
    set(OVPACK_STATIC_PRESET mingw)
  else()
    set(OVPACK_LICENSE_FILE copyright)
    set(OVPACK_LGPL_FILE LGPL-2.1)
    set(OVPACK_STATIC_PRESET portable)
  endif()
  configure_file(packaging/lgpl-notice.in ${CMAKE_CURRENT_BINARY_DIR}/NOTICE @ONLY)
endif()

if(WIN32)
  # Windows has no man: the page goes with the tool as plain text. -rW1
  # keeps the page's WINDOWS section and leaves out what only Linux has.
  find_program(OVPACK_GROFF groff REQUIRED)
  execute_process(COMMAND ${OVPACK_GROFF} -t -man -rW1 -Tascii -P-c -P-b -P-u ${CMAKE_CURRENT_BINARY_DIR}/ovpack.1
    OUTPUT_VARIABLE page COMMAND_ERROR_IS_FATAL ANY)
  # grotty still draws a bullet by overstriking "+" with "o": keep the "o".
  string(ASCII 8 backspace)
  string(REGEX REPLACE ".${backspace}" "" page "${page}")
  # The text files end their lines in CR LF, as Notepad and the other tools
  # of Windows expect; every line, the last one included. The README is the
  # one for users of the zip, not the repository's; the example's option
  # file is as Notepad would save it.
  file(READ packaging/windows/README.txt readme)
  file(READ packaging/windows/line.bat line_bat)
  file(READ examples/app.txt app_txt)
  file(READ LICENSE license)
  file(READ ${CMAKE_CURRENT_BINARY_DIR}/NOTICE notice)
  file(READ ${OVPACK_LGPL_TEXT} lgpl)
  foreach(text page readme line_bat app_txt license notice lgpl)
    string(REPLACE "\r\n" "\n" ${text} "${${text}}")
    string(REGEX REPLACE "([^\n])$" "\\1\n" ${text} "${${text}}")
    string(REPLACE "\n" "\r\n" ${text} "${${text}}")
  endforeach()
  set(windows ${CMAKE_CURRENT_BINARY_DIR}/windows)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/ovpack.txt "${page}")
  file(WRITE ${windows}/README.txt "${readme}")
  file(WRITE ${windows}/examples/line.bat "${line_bat}")
  file(WRITE ${windows}/examples/app.txt "${app_txt}")
  file(WRITE ${windows}/LICENSE.txt "${license}")
  file(WRITE ${windows}/NOTICE.txt "${notice}")
  file(WRITE ${windows}/LGPL-2.1.txt "${lgpl}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/windows/README.txt
    packaging/windows/line.bat examples/app.txt LICENSE ${OVPACK_LGPL_TEXT})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ovpack.txt ${windows}/README.txt ${windows}/LICENSE.txt
    ${windows}/NOTICE.txt ${windows}/LGPL-2.1.txt DESTINATION ${ovpack_doc_dir})
  install(FILES examples/app.bin ${windows}/examples/app.txt ${windows}/examples/line.bat
    DESTINATION ${ovpack_doc_dir}/examples)
else()
  # Debian's layout: the manual page and the changelog compressed without a
  # time stamp, so the same sources give the same package; the licence as a
  # machine-readable copyright file.
  find_program(OVPACK_GZIP gzip REQUIRED)
  configure_file(packaging/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
  foreach(file ovpack.1 changelog)
    execute_process(COMMAND ${OVPACK_GZIP} -9 -n -c ${CMAKE_CURRENT_BINARY_DIR}/${file}
      OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/${file}.gz COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  file(READ LICENSE license)
  # A licence text in a copyright file: each line indented, empty lines as " .".
  string(REGEX REPLACE "\n$" "" license "${license}")
  string(REGEX REPLACE "^MIT License\n\n" "" license "${license}")
  string(REPLACE "\n" "\n " license " ${license}")
  string(REPLACE "\n \n" "\n .\n" OVPACK_LICENSE_PARAGRAPHS "${license}")
  configure_file(packaging/copyright.in ${CMAKE_CURRENT_BINARY_DIR}/copyright @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE)

  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ovpack.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    DESTINATION ${ovpack_doc_dir})
  # A cross build has no completion: its filling program would not run here.
  if(OVPACK_COMPLETION)
    install(FILES ${OVPACK_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  endif()
  if(OVPACK_STATIC)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/NOTICE DESTINATION ${ovpack_doc_dir})
    install(FILES ${OVPACK_LGPL_TEXT} DESTINATION ${ovpack_doc_dir} RENAME LGPL-2.1)
  endif()
endif()

set(CPACK_PACKAGE_NAME ovpack)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "data file packer for the Orvane device programmer")
# Debian wants the long description in lines of under 80 columns.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "ovpack writes ovpack.bin, the data file of the Orvane device programmer:\n"
  "an 84-byte header carrying the programming settings, the image size and\n"
  "two 16-bit checksums, followed by the program image. It also dumps,\n"
  "reports and verifies existing data files.")
set(CPACK_PACKAGE_CONTACT "${OVPACK_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Files 0644, directories and programs 0755, as dpkg and lintian expect.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  string(TOLOWER "linux-${CMAKE_SYSTEM_PROCESSOR}" CPACK_SYSTEM_NAME)
  # A Debian package holds the dynamically linked tool, with the libraries
  # it needs as its dependencies (lintian rejects a static one); the static
  # tool, which runs on any Linux of its processor, goes into the archive.
  if(OVPACK_STATIC)
    set(CPACK_GENERATOR TGZ)
  else()
    set(CPACK_GENERATOR DEB)
  endif()
endif()
include(CPack)
