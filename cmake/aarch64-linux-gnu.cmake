# Cross-builds for Linux on 64-bit ARM (aarch64)
# with Debian's g++-aarch64-linux-gnu. The tests run under Debian's qemu-user,
# which finds the target's C and C++ libraries in the cross root given with -L.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(QUORVEL_CROSS_TRIPLE aarch64-linux-gnu)
set(QUORVEL_CROSS_ROOT /usr/${QUORVEL_CROSS_TRIPLE})
set(CMAKE_CXX_COMPILER ${QUORVEL_CROSS_TRIPLE}-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${QUORVEL_CROSS_ROOT})

set(CMAKE_FIND_ROOT_PATH ${QUORVEL_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
