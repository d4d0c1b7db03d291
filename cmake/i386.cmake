# Toolchain: i386 Linux (Debian: g++-i686-linux-gnu). An x86-64 Linux kernel runs i386
# programs itself, so the tests need no emulator; that also makes the 32-bit file-offset
# test meaningful, since qemu-i386 opens files through the 64-bit host. (qemu-i386 7.2
# could not be used in any case: the C library's fork and thread creation hang under it.)
set(CROISEE_TRIPLET i686-linux-gnu)
set(CROISEE_PROCESSEUR i686)
include(${CMAKE_CURRENT_LIST_DIR}/croisee.cmake)
