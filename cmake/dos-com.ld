/* The DOS tests' own small programs (tests/dos), .COM files of one 64 KiB
   segment, CS = DS = ES = SS = the PSP's segment, on the same runtime as
   QUORL.EXE (cmake/dos-exe.ld). DOS loads the image at offset 0100h and
   enters it at its first byte. The heap and the stack come after the
   image's data, and the link fails if they do not fit the segment. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

__stack_size = 4096;
__heap_size = 4096;

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array .ctors))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  __image_end = .;         /* the file ends here */
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*) *(COMMON)
    __bss_end = .;
  }
  .psp (NOLOAD) : { *(.psp) }
  .heap (NOLOAD) : ALIGN(16) {
    __heap_start = .;
    . += __heap_size;
    __heap_end = .;
  }
  .stack (NOLOAD) : ALIGN(16) {
    . += __stack_size;
    __stack_top = .;
  }
  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) *(.gnu*) }
}
/* 0xFFFE is where DOS puts the stack of a .COM given a whole segment. */
ASSERT(__stack_top <= 0xFFFE, "image, data, heap and stack exceed the 64 KiB segment")
