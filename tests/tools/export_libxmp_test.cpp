// libxmp, a module player of its own, loads what songtool export writes.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/song_builder.h"
#include "tools/codecs/sample_codec.h"
#include "tools/export/image_export.h"
#include "tools/export/xm_writer.h"
#include "tests/support/embedded_image.h"

#ifdef HAVE_LIBXMP
#include <xmp.h>

namespace {

// Two instruments on three channels: a forward loop, a ping-pong loop beside
// a sample without data, panned to either side.
std::vector<uint8_t> looping_image()
{
    std::vector<int16_t> pcm(400);
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>((int(i % 64) - 32) * 700);
    ImageSample forward;
    forward.decoded_bytes = static_cast<uint32_t>(pcm.size() * 2);
    forward.codec_bytes = encode_with_codec(codec_alaw, pcm);
    forward.type = stored_loop_forward;
    forward.loop_start = 64;
    forward.loop_end = 400;
    forward.panning = 20;
    ImageSample pingpong = forward;
    pingpong.type = stored_loop_pingpong;
    pingpong.loop_start = 0;
    pingpong.panning = 230;
    pingpong.relative_note = -5;

    ImageSong song = make_song(3);
    song.orders = {0, 0};
    // The first cell plays instrument 1 with note 49 and the second instrument 2 with note 52, so
    // both samples with data are reached.
    song.patterns.push_back(pattern_with(2, 3, {{0, 0, {49, 1, 0, 0, 0}}, {1, 2, {52, 2, 0, 0, 0}}}));
    ImageInstrument two;
    // Every key maps to sample index 1, the ping-pong one, so the empty sample at index 0 is never
    // played.
    two.keymap.fill(1);
    two.samples = {ImageSample{}, pingpong};
    song.instruments = {instrument_with(forward), two};
    return write_song_image(song);
}

}  // namespace

TEST(ExportedModule, LibxmpLoadsIt)
{
    // The embedded image and the looping image pass the same checks.
    for (const std::vector<uint8_t>& image :
         {embedded_image(), looping_image()}) {
        const ImageExport exported = export_image(image.data(), "for libxmp");
        const XmModule& written = exported.module;
        const std::vector<uint8_t> bytes = write_xm(written);

        // Each image gets its own libxmp context, released and freed at the end of the iteration.
        xmp_context context = xmp_create_context();
        ASSERT_EQ(xmp_load_module_from_memory(context, bytes.data(), static_cast<long>(bytes.size())), 0);
        xmp_module_info info;
        xmp_get_module_info(context, &info);
        const xmp_module& module = *info.mod;
        EXPECT_EQ(module.chn, int(written.channels));
        // libxmp adds an empty pattern of its own to every XM module.
        EXPECT_EQ(module.pat, int(written.patterns.size()) + 1);
        EXPECT_EQ(module.len, int(written.orders.size()));
        // The order bytes are compared directly because the module's orders are one byte each.
        EXPECT_EQ(std::memcmp(module.xxo, written.orders.data(), written.orders.size()), 0);
        EXPECT_EQ(module.spd, int(written.speed));
        EXPECT_EQ(module.bpm, int(written.bpm));
        ASSERT_EQ(module.ins, int(written.instruments.size()));
        int samples = 0;
        for (int i = 0; i < module.ins; ++i) {
            const xmp_instrument& instrument = module.xxi[i];
            const XmInstrument& source = written.instruments[i];
            ASSERT_EQ(instrument.nsm, int(source.samples.size())) << "instrument " << i + 1;
            // The samples counter runs over every instrument, so the total can be checked against
            // libxmp's flat sample count at the end.
            for (int j = 0; j < instrument.nsm; ++j, ++samples) {
                const xmp_subinstrument& sub = instrument.sub[j];
                const XmSample& expected = source.samples[j];
                EXPECT_EQ(sub.pan, expected.panning);
                EXPECT_EQ(sub.xpo, expected.relative_note);
                EXPECT_EQ(sub.fin, expected.finetune);
                // The subinstrument's sid indexes libxmp's flat sample table, not the instrument's
                // own list.
                const xmp_sample& sample = module.xxs[sub.sid];
                // The length counts 16-bit frames, so it is compared with the number of values
                // rather than with a byte count.
                ASSERT_EQ(sample.len, int(expected.data.size())) << "sample " << i + 1 << "." << j;
                // A sample without data has no bytes, flags or loop to compare.
                if (expected.data.empty())
                    continue;
                // The byte count is the value count times two, because each value is 16 bits.
                EXPECT_EQ(std::memcmp(sample.data, expected.data.data(), expected.data.size() * 2), 0);
                EXPECT_EQ(sample.flg & XMP_SAMPLE_16BIT, XMP_SAMPLE_16BIT);
                // Any nonzero loop type sets the loop flag, and only a ping-pong loop also sets
                // the bidirectional flag.
                EXPECT_EQ(sample.flg & XMP_SAMPLE_LOOP, expected.loop_type ? XMP_SAMPLE_LOOP : 0);
                EXPECT_EQ(sample.flg & XMP_SAMPLE_LOOP_BIDIR,
                          expected.loop_type == stored_loop_pingpong ? XMP_SAMPLE_LOOP_BIDIR : 0);
                if (expected.loop_type) {
                    EXPECT_EQ(sample.lps, int(expected.loop_start));
                    // libxmp's loop end is the start plus the length: a loop starting at 64 with
                    // length 336 ends at 400.
                    EXPECT_EQ(sample.lpe, int(expected.loop_start + expected.loop_length));
                }
            }
        }
        EXPECT_EQ(module.smp, samples);
        xmp_release_module(context);
        xmp_free_context(context);
    }
}
#else
// Without libxmp the test still exists and reports itself as skipped.
TEST(ExportedModule, LibxmpLoadsIt)
{
    GTEST_SKIP() << "libxmp was not found when the tests were configured";
}
#endif
