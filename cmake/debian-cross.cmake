# What the Debian cross builds share: the cross toolchain of
# QUORL_CROSS_TRIPLE (crossbuild-essential-*), the libraries and headers
# found under /usr/TRIPLE only, and the programs the build makes run under
# qemu-user. The toolchain file of each architecture sets the rest first.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${QUORL_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QUORL_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${QUORL_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORL_CROSS_QEMU} -L /usr/${QUORL_CROSS_TRIPLE})
