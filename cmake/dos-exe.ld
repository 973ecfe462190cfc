/* QUORL.EXE in the small model: the code in one segment, everything else
   (read-only data, data, bss, heap, stack) in the next, each addressed from
   0. DS = ES = SS is the data segment, where -m16 code keeps its pointers;
   CS holds code alone, and what code keeps as data (vtables, function
   pointers) are offsets in it. The file is the MZ header, the code padded
   to a paragraph, then the data; the header, written here from the
   linker's own figures, needs no relocation: DOS sets SS (and so the data
   segment) from it and gives the program the memory it asks for, or
   refuses to load it where there is less. The sections share address 0,
   so the link runs without ld's overlap check. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The DOS tests read the peaks every run leaves (tests/dos/peaks.cc):
   at most 1.7 KiB of stack and 18.3 KiB of heap in today's cases, with
   blocks of 4 KiB (with blocks of 8 KiB the heap's peak met its end). The
   heap has room for larger folders and logs' names; the stack for frames
   that -Werror=stack-usage=2048 lets through. */
__stack_size = 8192;
__heap_size = 24576;
/* Each segment keeps at least this much free, for the changes to come. */
__room_kept = 8192;

SECTIONS
{
  .header 0 : AT(0) {
    SHORT(0x5A4D)                              /* "MZ" */
    SHORT(__file_size % 512)                   /* bytes in the last page */
    SHORT((__file_size + 511) / 512)           /* pages of 512 bytes */
    SHORT(0)                                   /* no relocations */
    SHORT(2)                                   /* header paragraphs */
    SHORT(__extra_paragraphs)                  /* minimum beyond the file */
    SHORT(__extra_paragraphs)                  /* and the most it takes */
    SHORT(__code_paragraphs)                   /* SS, from the load segment */
    SHORT(__stack_top)                         /* SP */
    SHORT(0)                                   /* checksum, unused */
    SHORT(_start)                              /* IP */
    SHORT(0)                                   /* CS, the load segment */
    SHORT(0x1C)                                /* where relocations would be */
    SHORT(0)                                   /* overlay */
    . = 32;
  }
  .text 0 : AT(32) {
    KEEP(*(.text.start))
    *(.text .text.*)
    . = ALIGN(16);
  }
  __code_size = SIZEOF(.text);
  __code_paragraphs = __code_size / 16;
  .data 0 : AT(32 + __code_size) {
    *(.rodata .rodata.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array .ctors))
    __init_array_end = .;
    *(.data .data.*)
  }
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
__file_size = 32 + __code_size + __image_end;
/* What DOS loads is the file less its header, in whole paragraphs. */
__extra_paragraphs = __code_paragraphs + (__stack_top + 15) / 16 - (__code_size + __image_end + 15) / 16;
ASSERT(__code_size <= 65536 - __room_kept, "QUORL.EXE: less than 8 KiB free in the code segment")
ASSERT(__stack_top <= 65536 - __room_kept, "QUORL.EXE: less than 8 KiB free in the data segment")
