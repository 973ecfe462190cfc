# Cross-building the Debian package for arm64 with Debian's cross toolchain
# (package crossbuild-essential-arm64). Its programs run here under
# qemu-user: qemu-aarch64 -L /usr/aarch64-linux-gnu.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUORL_CROSS_TRIPLE aarch64-linux-gnu)
set(QUORL_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

# The package's architecture, and what it depends on.
set(QUORL_DEBIAN_ARCHITECTURE arm64)
# What the program links, at the versions of the symbols it takes (GLIBC_2.34,
# GLIBCXX_3.4.30): dpkg-shlibdeps knows only the host's libraries.
set(QUORL_DEBIAN_DEPENDS "libc6 (>= 2.34), libstdc++6 (>= 12)")
