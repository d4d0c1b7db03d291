# Toolchain: arm64 Linux (Debian: g++-aarch64-linux-gnu qemu-user).
set(CROISEE_TRIPLET aarch64-linux-gnu)
set(CROISEE_PROCESSEUR aarch64)
set(CROISEE_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/croisee.cmake)
