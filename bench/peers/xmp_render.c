/* A module rendered by libxmp for a number of seconds, 44100 Hz stereo 16-bit,
 * into a small ring that is overwritten block after block: the peer's side of
 * bench/versus, doing what `songtool render ... -o -` does minus the writing.
 *
 *   xmp_render MODULE SECONDS
 */
#include <stdio.h>
#include <stdlib.h>
#include <xmp.h>

enum { rate = 44100, block_frames = 1024, ring_blocks = 8 };

int main(int argc, char** argv)
{
    static short ring[ring_blocks][block_frames * 2];
    if (argc != 3) {
        fprintf(stderr, "usage: xmp_render MODULE SECONDS\n");
        return 2;
    }
    xmp_context context = xmp_create_context();
    if (xmp_load_module(context, argv[1]) != 0) {
        fprintf(stderr, "%s: libxmp cannot load it\n", argv[1]);
        return 1;
    }
    if (xmp_start_player(context, rate, 0) != 0) {
        fprintf(stderr, "%s: libxmp cannot play it\n", argv[1]);
        return 1;
    }
    const long frames = (long)(atof(argv[2]) * rate);
    unsigned checksum = 0;
    for (long done = 0, block = 0; done < frames; done += block_frames, ++block) {
        short* out = ring[block % ring_blocks];
        xmp_play_buffer(context, out, sizeof ring[0], 0);
        checksum += (unsigned short)out[0];
    }
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
    /* Printed so that the rendering cannot be left out as unused. */
    printf("%u\n", checksum);
    return 0;
}
