# Cross-building the Debian package for armhf with Debian's cross toolchain
# (package crossbuild-essential-armhf). Its programs run here under
# qemu-user: qemu-arm -L /usr/arm-linux-gnueabihf.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(QUORL_CROSS_TRIPLE arm-linux-gnueabihf)
set(QUORL_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

# The package's architecture, and what it depends on.
set(QUORL_DEBIAN_ARCHITECTURE armhf)
# What the program links, at the versions of the symbols it takes (GLIBC_2.34,
# GLIBCXX_3.4.30, libgcc_s's division at GCC_3.5): dpkg-shlibdeps knows only
# the host's libraries.
set(QUORL_DEBIAN_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.5), libstdc++6 (>= 12)")
