/* Added to the linker's own script for the Windows player: the unwind tables
   that libgcc's and mingw's objects bring are dropped. Nothing reads them:
   the player throws nothing, and without the C runtime's start-up code no
   frame table is registered with the unwinder. */
SECTIONS
{
  /DISCARD/ : { *(.eh_frame) }
}
INSERT BEFORE .text;
