# Toolchain: s390x Linux (Debian: g++-s390x-linux-gnu qemu-user).
set(CROISEE_TRIPLET s390x-linux-gnu)
set(CROISEE_PROCESSEUR s390x)
set(CROISEE_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/croisee.cmake)
