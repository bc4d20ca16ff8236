/* 32 KiB of flash at 0x8000 and 8 KiB of RAM. .data is stored in flash
   after the code, so the raw image holds its initial values. */
ENTRY(_start)

MEMORY
{
  FLASH (rx) : ORIGIN = 0x8000, LENGTH = 32K
  RAM (rw)   : ORIGIN = 0x20000000, LENGTH = 8K
}

SECTIONS
{
  .text : { KEEP(*(.text.start)) *(.text*) *(.rodata*) } > FLASH
  .data : { *(.data*) } > RAM AT > FLASH
  .bss (NOLOAD) : { *(.bss*) *(COMMON) } > RAM
  /DISCARD/ : { *(.note*) *(.comment) *(.eh_frame*) *(.ARM.*) }
}
