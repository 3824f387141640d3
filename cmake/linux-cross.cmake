# The part that the Linux cross builds share: Debian's cross compiler for
# QUORVEL_CROSS_ARCH, its cross root, and qemu-user to run the tests, which
# finds the target's C and C++ libraries in that root through -L.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${QUORVEL_CROSS_ARCH})

set(QUORVEL_CROSS_ROOT /usr/${QUORVEL_CROSS_ARCH}-linux-gnu)
set(CMAKE_CXX_COMPILER ${QUORVEL_CROSS_ARCH}-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${QUORVEL_CROSS_ARCH} -L ${QUORVEL_CROSS_ROOT})

set(CMAKE_FIND_ROOT_PATH ${QUORVEL_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
