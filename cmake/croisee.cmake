# Cross build for Linux with Debian's cross compilers. Included by the per-target
# toolchain files, which set CROISEE_TRIPLET (the compiler prefix, e.g.
# aarch64-linux-gnu), CROISEE_PROCESSEUR and, for a processor that the build machine
# cannot run, CROISEE_QEMU (e.g. qemu-aarch64), the emulator that runs the tests.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${CROISEE_PROCESSEUR})
set(CMAKE_C_COMPILER ${CROISEE_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${CROISEE_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${CROISEE_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(CROISEE_QEMU)
  # -L: where the emulator finds the target's loader and libraries.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CROISEE_QEMU} -L /usr/${CROISEE_TRIPLET})
endif()
