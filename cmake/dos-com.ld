/* QUORL.COM: one 64 KiB segment, CS = DS = ES = SS = the PSP's segment.
   DOS loads the image at offset 0100h and enters it at its first byte. The
   heap and the stack come after the image's data, and the link fails if
   image, data, heap and stack do not fit the segment. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

__psp = 0;                 /* the PSP lies at offset 0 of the segment */
/* Measured in the DOS tests' runs, painted and read back: at most 4.0 KiB
   of stack; the heap holds the blocks (256 bytes each), the names, and the
   bulletin's first bytes that leftovers are recognised by, which with
   4.25 KiB ran out in the case that looks through leftovers. Both are
   tight: the segment has no more to give. */
__stack_size = 4352;
__heap_size = 4608;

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
  __image_end = .;         /* QUORL.COM ends here */
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*) *(COMMON)
    __bss_end = .;
  }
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
ASSERT(__stack_top <= 0xFFFE, "QUORL.COM: image, data, heap and stack exceed the 64 KiB segment")
