# Cross-builds for Linux on IBM Z (s390x), a big-endian 64-bit machine,
# with Debian's g++-s390x-linux-gnu. The tests run under Debian's qemu-user,
# which finds the target's C and C++ libraries in the cross root given with -L.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

set(QUORVEL_CROSS_TRIPLE s390x-linux-gnu)
set(QUORVEL_CROSS_ROOT /usr/${QUORVEL_CROSS_TRIPLE})
set(CMAKE_CXX_COMPILER ${QUORVEL_CROSS_TRIPLE}-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x -L ${QUORVEL_CROSS_ROOT})

set(CMAKE_FIND_ROOT_PATH ${QUORVEL_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
