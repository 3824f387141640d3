# Cross-builds for Linux on IBM Z, a big-endian 64-bit machine, with Debian's
# g++-s390x-linux-gnu; the tests run under qemu-s390x (Debian's qemu-user).
set(QUORVEL_CROSS_ARCH s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
