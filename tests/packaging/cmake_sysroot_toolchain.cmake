# A cross build's toolchain file as every SDK has one, with the host's gcc,
# so that a cross build is tested where no cross compiler is installed.
# OVPACK_TEST_SYSROOT names a scratch sysroot, under which the find commands
# re-root every search prefix (CMAKE_PREFIX_PATH included).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH "${OVPACK_TEST_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
