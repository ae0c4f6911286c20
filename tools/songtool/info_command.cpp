/*
 * Reads one song image file, plain or packed, checks it, and prints what it holds: sizes, header,
 * order list, patterns, instruments, samples and totals, and with --patterns every row in tracker
 * notation. info_command parses the arguments, reads the file, and records its size and whether it
 * was packed before check_image_file unpacks it in place. It then reads the checked bytes into
 * ImageContents and passes them to print_summary. The small text helpers turn an envelope, a
 * vibrato setting or a sample loop into the short phrases that fill the summary's table columns.
 */
#include <cstdio>
#include <iostream>
#include <string>

#include "song/image_layout.h"
#include "tools/codecs/sample_codec.h"
#include "tools/image/image_reader.h"
#include "tools/io/file_io.h"
#include "tools/pack/packer.h"
#include "tools/report/tracker_notation.h"
#include "tools/songtool/commands.h"
#include "tools/songtool/module_image.h"
#include "tools/songtool/song_source.h"

namespace {

// Printed only when --help or -h is the sole argument.
const char* const info_help =
    "usage: songtool info IMAGE [--patterns]\n"
    "Shows what a song image holds: its size plain and packed (as the player\n"
    "carries it; IMAGE may be either), the header, the order list, each pattern's rows\n"
    "and stored size, each instrument's envelopes, fade-out and vibrato, each\n"
    "sample's codec, stored and decoded size, loop, volume, finetune, relative note,\n"
    "panning, gain and crossfade, and the totals.\n"
    "\n"
    "  --patterns   also print every pattern row by row in tracker notation: note,\n"
    "               instrument, volume column and effect for each channel\n";

std::string envelope_text(const ImageEnvelope& envelope)
{
    // An envelope reads "off" unless its on bit is set and it has at least two points, so one with
    // the bit set but a single point is also "off".
    if (!(envelope.type & envelope_on) || envelope.count < 2)
        return "off";
    // For example, 4 points with the sustain bit and sustain 1 give "4 points, sustain 1".
    std::string text = std::to_string(envelope.count) + " points";
    if (envelope.type & envelope_sustain)
        text += ", sustain " + std::to_string(envelope.sustain);
    if (envelope.type & envelope_loop)
        text += ", loop " + std::to_string(envelope.loop_start) + "-" + std::to_string(envelope.loop_end);
    return text;
}

std::string vibrato_text(const ImageInstrument& instrument)
{
    // A zero depth means off whatever the type, rate and sweep hold.
    if (instrument.vibrato_depth == 0)
        return "off";
    static const char* const waves[] = {"sine", "square", "ramp down", "ramp up"};
    // Only types 0 to 3 index the names, so a larger type byte prints as "type N" instead of
    // reading past the table.
    const std::string wave =
        instrument.vibrato_type < 4 ? waves[instrument.vibrato_type] : "type " + std::to_string(instrument.vibrato_type);
    return wave + ", depth " + std::to_string(instrument.vibrato_depth) + ", rate " +
           std::to_string(instrument.vibrato_rate) + ", sweep " + std::to_string(instrument.vibrato_sweep);
}

std::string loop_text(const ImageSample& sample)
{
    // Any loop bit means a loop: the forward bit gives "forward", any other loop bit reads as
    // "ping-pong", e.g. "forward 100-2000".
    if (!(sample.type & stored_loop_bits))
        return "none";
    return std::string(sample.type & stored_loop_forward ? "forward " : "ping-pong ") + std::to_string(sample.loop_start) + "-" +
           std::to_string(sample.loop_end);
}

// size is the unpacked image's size and packed_size the packed one; packed says which one the file
// was, and that one leads the first line.
void print_summary(const std::string& path, std::size_t size, std::size_t packed_size, bool packed,
                   const ImageContents& contents)
{
    const ImageSong& song = contents.song;
    // The packed size as a share of the unpacked one: 12000 of 40000 bytes prints 30.0 %.
    const double share = 100.0 * double(packed_size) / double(size);
    if (packed)
        std::printf("%s: %zu bytes packed (%.1f %%), %zu unpacked\n", path.c_str(), packed_size, share, size);
    else
        std::printf("%s: %zu bytes, %zu packed (%.1f %%)\n", path.c_str(), size, packed_size, share);
    std::printf("header: %zu bytes, %u channels, speed %u, %u BPM, %zu orders, restart at order %u\n",
                contents.header_bytes, unsigned(song.channel_count), unsigned(song.initial_speed),
                unsigned(song.initial_bpm), song.orders.size(), unsigned(song.restart_position));
    std::printf("orders:");
    for (uint8_t order : song.orders)
        std::printf(" %u", unsigned(order));
    std::printf("\n\npattern  rows  packed bytes\n");
    // Each pattern's byte count is shown without its pattern header, leaving only the stored rows.
    for (std::size_t p = 0; p < song.patterns.size(); ++p)
        std::printf("%7zu  %4d  %12zu\n", p, song.patterns[p].rows,
                    contents.pattern_bytes[p] - image_layout::pattern_header::bytes);

    std::printf("\ninstrument  samples  bytes  volume envelope            panning envelope           fade-out  "
                "vibrato\n");
    // Instruments are numbered from 1 here, and samples below as "instrument.sample" with the
    // sample counted from 0.
    for (std::size_t i = 0; i < song.instruments.size(); ++i) {
        const ImageInstrument& instrument = song.instruments[i];
        // An instrument without samples gets a short row with its byte count and no envelope,
        // fade-out or vibrato columns.
        if (instrument.samples.empty()) {
            std::printf("%10zu  %7d  %5zu  (empty)\n", i + 1, 0, contents.instrument_bytes[i]);
            continue;
        }
        std::printf("%10zu  %7zu  %5zu  %-25s  %-25s  %8u  %s\n", i + 1, instrument.samples.size(),
                    contents.instrument_bytes[i], envelope_text(instrument.volume_envelope).c_str(),
                    envelope_text(instrument.panning_envelope).c_str(), unsigned(instrument.fadeout),
                    vibrato_text(instrument).c_str());
    }

    std::printf("\nsample  codec         stored  decoded  loop                  volume  finetune  relative  panning  "
                "gain  crossfade\n");
    std::size_t stored_total = 0;
    std::size_t decoded_total = 0;
    for (std::size_t i = 0; i < song.instruments.size(); ++i)
        for (std::size_t j = 0; j < song.instruments[i].samples.size(); ++j) {
            const ImageSample& sample = song.instruments[i].samples[j];
            const std::string which = std::to_string(i + 1) + "." + std::to_string(j);
            const bool has_data = !sample.codec_bytes.empty();
            // A stored sample counts its block header on top of its codec bytes, so 500 codec
            // bytes count as block_header::bytes + 500; a sample without codec bytes counts 0.
            const std::size_t stored = has_data ? image_layout::block_header::bytes + sample.codec_bytes.size() : 0;
            stored_total += stored;
            // The decoded size is added even when the sample has no codec bytes.
            decoded_total += sample.decoded_bytes;
            const std::string codec =
                has_data ? std::to_string(sample.format_index) + " " + codec_name(sample.format_index) : "-";
            std::printf("%-6s  %-12s  %6zu  %7u  %-20s  %6u  %8d  %8d  %7u  %4u  %9u\n", which.c_str(),
                        codec.c_str(), stored, sample.decoded_bytes,
                        loop_text(sample).c_str(), unsigned(sample.volume), int(sample.finetune),
                        int(sample.relative_note), unsigned(sample.panning), unsigned(sample.gain),
                        unsigned(sample.crossfade_percent));
        }

    // stored_total is the sample-data part of the instruments' bytes.
    std::printf("\ntotal: %zu bytes: header %zu, %zu patterns %zu, %zu instruments %zu (sample data %zu, "
                "decoding to %zu bytes)\n",
                size, contents.header_bytes, song.patterns.size(), contents.all_pattern_bytes(), song.instruments.size(),
                contents.all_instrument_bytes(), stored_total, decoded_total);
}

}  // namespace

int info_command(const std::vector<std::string>& args)
{
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << info_help;
        return 0;
    }
    std::string path;
    bool patterns = false;
    for (const std::string& arg : args) {
        if (arg == "--patterns") {
            patterns = true;
        } else if (path.empty() && !(arg.starts_with("-") && arg != "-")) {
            path = arg;
        } else {
            std::cerr << "songtool info: unexpected argument '" << arg << "' (see songtool info --help)\n";
            return 1;
        }
    }
    if (path.empty()) {
        std::cerr << "songtool info: expected one IMAGE argument (see songtool info --help)\n";
        return 1;
    }
    std::vector<uint8_t> image;
    std::string error;
    if (!read_whole_file(path, image, error)) {
        std::cerr << error << '\n';
        return 1;
    }
    // Both are taken from the bytes as read, before check_image_file may replace a packed image
    // with its unpacked bytes.
    const std::size_t file_bytes = image.size();
    const bool packed = file_kind(image) == FileKind::packed;
    if (!check_image_file(path, image, error)) {
        std::cerr << error << '\n';
        return 1;
    }
    const ImageContents contents = read_song_image(image.data());
    // After the check, image.size() is the unpacked size; a plain file gets its packed size by
    // packing it here.
    print_summary(path, image.size(), packed ? file_bytes : pack_image(image).size(), packed, contents);
    if (patterns)
        print_patterns(contents.song, stdout);
    return 0;
}
