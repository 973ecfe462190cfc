# Cross-building the Debian package for arm64 with Debian's cross toolchain
# (package crossbuild-essential-arm64). Its programs run here under
# qemu-user: qemu-aarch64 -L /usr/aarch64-linux-gnu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(QUORL_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${QUORL_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QUORL_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${QUORL_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The package's architecture, and how to run what the build makes.
set(QUORL_DEBIAN_ARCHITECTURE arm64)
# What the program links, at the versions of the symbols it takes (GLIBC_2.34,
# GLIBCXX_3.4.30): dpkg-shlibdeps knows only the host's libraries.
set(QUORL_DEBIAN_DEPENDS "libc6 (>= 2.34), libstdc++6 (>= 12)")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/${QUORL_CROSS_TRIPLE})
