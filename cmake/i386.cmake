# Toolchain: i386 Linux (Debian: g++-i686-linux-gnu qemu-user).
set(CROISEE_TRIPLET i686-linux-gnu)
set(CROISEE_PROCESSEUR i686)
set(CROISEE_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/croisee.cmake)
