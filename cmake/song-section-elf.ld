/* Added to the linker's own script for the Linux player built without a song:
   its payload's section, .song, is the last loaded segment, alone, so that
   songtool exe can let it grow around a song. The page left free after .bss
   keeps the linker from putting .song in the segment of .bss, which would
   then take room in the file. */
SECTIONS
{
  .song . + CONSTANT(MAXPAGESIZE) : { KEEP(*(.song)) }
}
INSERT AFTER .bss;
