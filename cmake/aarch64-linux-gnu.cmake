# Cross-builds for Linux on 64-bit ARM with Debian's g++-aarch64-linux-gnu;
# the tests run under qemu-aarch64 (Debian's qemu-user).
set(QUORVEL_CROSS_ARCH aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
