# QUORL.EXE for DOS with the host's own g++ and binutils: -m16 makes 32-bit
# code that runs in real mode on a 386 or later, built freestanding (no C
# library, no libgcc for this target) and linked by dos-exe.ld into an .EXE
# of the small model, a code segment and a data segment (the tests' helpers
# by dos-com.ld into flat .COM files). The few library calls the code needs
# come from the program's own runtime (src/runtime).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(QUORL_PLATFORM DOS)

set(CMAKE_CXX_COMPILER g++)
# Only compiled, never linked: the test programs CMake would build cannot
# be linked without the runtime.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# -march=i386 keeps out the instructions of later processors; arguments in
# registers and a stack aligned to 4 bytes keep the code small (every
# function is built here, so the calling convention is the program's own);
# no exceptions,
# no run-time type information, no stack protector or unwind tables, which
# all need libraries this target does not have. Loops are not turned into
# library calls behind the code's back. Link-time optimisation takes out
# what no caller needs across the files, some 5 KB of the segment. The C++
# library's headers look for a 32-bit glibc's gnu/stubs-32.h, which an
# empty one in dos-include stands in for; only header-only parts of the
# library are used. No frame may pass 2 KiB, a fourth of the stack, with all
# that the link-time optimisation inlines into it (the largest, performRun,
# is 1.6 KiB); the stack's whole peak is read back in every DOS test run.
set(CMAKE_CXX_FLAGS_INIT
    "-m16 -march=i386 -mregparm=3 -mpreferred-stack-boundary=2 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-stack-protector \
-fcf-protection=none -fno-asynchronous-unwind-tables -fno-threadsafe-statics \
-fno-tree-loop-distribute-patterns -ffunction-sections -fdata-sections -flto \
-Werror=stack-usage=2048 -idirafter ${CMAKE_CURRENT_LIST_DIR}/dos-include")

set(QUORL_DOS_EXE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/dos-exe.ld)
set(QUORL_DOS_COM_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/dos-com.ld)
find_program(QUORL_DOS_OBJCOPY objcopy REQUIRED)
# Archives of LTO objects need the compiler's own ar and ranlib.
find_program(CMAKE_AR gcc-ar REQUIRED)
find_program(CMAKE_RANLIB gcc-ranlib REQUIRED)
# g++ drives the link, for the link-time optimisation, with nothing of the
# host's (-nostdlib); each program names its linker script.
set(CMAKE_CXX_LINK_EXECUTABLE
    "<CMAKE_CXX_COMPILER> <FLAGS> <CMAKE_CXX_LINK_FLAGS> -nostdlib -static -Wl,--gc-sections -Wl,--build-id=none \
-Wl,-u,_start -Wl,-Map,<TARGET>.map <LINK_FLAGS> -o <TARGET> <OBJECTS> <LINK_LIBRARIES>")
