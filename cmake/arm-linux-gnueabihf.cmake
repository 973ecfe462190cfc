# Cross-building the Debian package for armhf with Debian's cross toolchain
# (package crossbuild-essential-armhf). Its programs run here under
# qemu-user: qemu-arm -L /usr/arm-linux-gnueabihf.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(QUORL_CROSS_TRIPLE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${QUORL_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QUORL_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${QUORL_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The package's architecture, and how to run what the build makes.
set(QUORL_DEBIAN_ARCHITECTURE armhf)
# What the program links, at the versions of the symbols it takes (GLIBC_2.34,
# GLIBCXX_3.4.30, libgcc_s's division at GCC_3.5): dpkg-shlibdeps knows only
# the host's libraries.
set(QUORL_DEBIAN_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.5), libstdc++6 (>= 12)")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /usr/${QUORL_CROSS_TRIPLE})
