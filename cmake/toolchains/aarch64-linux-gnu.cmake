# Cross-build for Linux on arm64 (a Raspberry Pi 3, 4 or 5 with a 64-bit system) with Debian's
# g++-aarch64-linux-gnu. The relay needs no Qt: configure with -DQV_RELAY_ONLY=ON. Its tests run
# here under qemu-user, through the cross toolchain's dynamic loader and libraries. (qemu's -L would
# also answer an open of "/" with the libraries' root, which the converter loader's walk from the
# root folder must not see.)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static /usr/aarch64-linux-gnu/lib/ld-linux-aarch64.so.1
    --library-path /usr/aarch64-linux-gnu/lib)
