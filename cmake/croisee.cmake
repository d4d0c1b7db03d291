# Cross build for Linux with Debian's cross compilers; the tests run under qemu-user.
# Included by the per-target toolchain files, which set CROISEE_TRIPLET (the compiler
# prefix, e.g. i686-linux-gnu), CROISEE_PROCESSEUR and CROISEE_QEMU (e.g. qemu-i386).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${CROISEE_PROCESSEUR})
set(CMAKE_C_COMPILER ${CROISEE_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${CROISEE_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${CROISEE_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# -L: where the emulator finds the target's loader and libraries.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CROISEE_QEMU} -L /usr/${CROISEE_TRIPLET})
