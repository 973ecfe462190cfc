/* A DOS .COM of one segment: loaded at offset 0100h and entered at its first
   byte, with the PSP at offset 0. WAITFOR.COM needs no data of its own. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)
SECTIONS
{
  . = 0x100;
  .text : { KEEP(*(.text.start)) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  .bss (NOLOAD) : { *(.bss .bss.*) *(COMMON) }
  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) *(.gnu*) }
}
ASSERT(SIZEOF(.bss) == 0 && SIZEOF(.data) == 0, "WAITFOR.COM keeps no data of its own")
