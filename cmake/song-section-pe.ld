/* Added to the linker's own script for the Windows player built without a
   song: its payload's section, .song, comes after every other section, so
   that songtool exe can let it grow around a song. */
SECTIONS
{
  .song BLOCK(__section_alignment__) : { KEEP(*(.song)) }
}
INSERT AFTER .reloc;
