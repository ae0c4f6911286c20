/*
 * Carries out songtool export: it takes a song image from a file or the embedded song, checks that
 * it decodes as the player decodes it, turns it into an XM module with export_image, writes that
 * with write_xm, and prints one summary line and the export's notes. samples_text and loss_text
 * describe which samples would not return their codes unchanged when the module is converted back.
 */
#include <filesystem>
#include <iostream>
#include <new>
#include <map>
#include <string>

#include "tools/codecs/sample_codec.h"
#include "tools/export/image_export.h"
#include "tools/export/xm_writer.h"
#include "tools/io/file_io.h"
#include "tools/songtool/commands.h"
#include "tools/songtool/module_image.h"
#include "tools/songtool/song_source.h"

namespace {

const char* const export_help =
    "usage: songtool export (IMAGE | --embedded) -o OUT.xm\n"
    "Writes a song image, or the song built into the player, as a FastTracker 2\n"
    "module (XM 0x0104) to edit in a tracker: the patterns, the instruments with\n"
    "their key maps, envelopes, auto-vibrato and fade-out, and each sample as the\n"
    "16-bit PCM the player decodes it to, with its loop, volume, finetune,\n"
    "relative note and panning, so that it plays at the player's pitch.\n"
    "songtool convert turns the module back into the image: A-law samples get\n"
    "their codes back; samples in other codecs, or with gain or crossfade, are\n"
    "encoded anew from the decoded PCM.\n"
    "\n"
    "  -o OUT.xm   the module to write; it is written whole or not at all\n"
    "\n"
    "Prints one line: the module's size and contents, and which samples convert\n"
    "back to other codes; then a note for anything the module cannot say as the\n"
    "image does. A damaged song image is refused with\n"
    "\"IMAGE: offset N: what is wrong\", a file that is no song image with one line\n"
    "saying what it is, such as \"IMAGE: not an XM module or a song image\"; the\n"
    "exit status is 1.\n";

// SongSource holds either a file path or --embedded; named() tells whether one was given.
struct Arguments {
    SongSource song;
    std::string output;
};

// Unlike convert and exe, export takes no codec or sample options.
bool parse_arguments(const std::vector<std::string>& args, Arguments& parsed, std::string& error)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-o" && i + 1 == args.size()) {
            error = "-o needs a value";
            return false;
        }
        if (arg == "-o") {
            parsed.output = args[++i];
        } else if (arg.starts_with("-") && arg != "--embedded") {
            error = "unknown option " + arg;
            return false;
        } else if (!parsed.song.take(arg, error)) {
            return false;
        }
    }
    if (!parsed.song.named() || parsed.output.empty()) {
        error = "expected IMAGE or --embedded, and -o OUT.xm";
        return false;
    }
    return true;
}

// What a sample loses on its way back through convert, such as "gsm" or
// "alaw with gain applied".
std::string loss_text(const ExportedSample& sample)
{
    std::string text = codec_name(sample.codec);
    if (sample.gain || sample.crossfade)
        text += std::string(" with ") + (sample.gain ? "gain" : "") + (sample.gain && sample.crossfade ? " and " : "") +
                (sample.crossfade ? "crossfade" : "") + " applied";
    if (sample.left_out)
        text += " cut at the loop end";
    return text;
}

std::string samples_text(const std::vector<ExportedSample>& samples)
{
    const std::string text = std::to_string(samples.size()) + " samples of decoded 16-bit PCM";
    std::map<std::string, std::size_t> losses;
    std::size_t lost = 0;
    // Samples are grouped by their loss text, and the map orders the groups alphabetically, such
    // as "2 alaw with gain applied, 1 gsm".
    for (const ExportedSample& sample : samples)
        if (!sample.comes_back_exactly()) {
            ++losses[loss_text(sample)];
            ++lost;
        }
    // With no samples only the count is given, with nothing said about codecs.
    if (samples.empty())
        return text;
    // No losses means every sample comes back exactly, which the line reports as all A-law.
    if (losses.empty())
        return text + "; all A-law: convert gives their codes back";
    std::string kinds;
    for (const auto& [kind, count] : losses)
        kinds += (kinds.empty() ? "" : ", ") + std::to_string(count) + " " + kind;
    return text + "; convert encodes " + std::to_string(lost) + " of them anew from that PCM: " + kinds;
}

}  // namespace

int export_command(const std::vector<std::string>& args)
{
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << export_help;
        return 0;
    }
    Arguments arguments;
    std::string error;
    if (!parse_arguments(args, arguments, error)) {
        std::cerr << "songtool export: " << error << " (see songtool export --help)\n";
        return 1;
    }
    // load returns null with error set on failure; decodes_as_player then refuses an image the
    // player could not decode.
    const uint8_t* image = arguments.song.load(error);
    if (!image || !decodes_as_player(arguments.song.name(), image, error)) {
        std::cerr << error << '\n';
        return 1;
    }
    const SongSource& song = arguments.song;
    // A file's stem becomes the module's name: "songs/intro.img" gives "intro".
    const std::string name = song.embedded() ? "embedded song" : std::filesystem::path(song.path()).stem().string();

    ImageExport exported;
    // A failed allocation while exporting ends with the no-memory line before any file is written.
    try {
        exported = export_image(image, name);
    } catch (const std::bad_alloc&) {
        std::cerr << no_memory_line(song.name()) << '\n';
        return 1;
    }
    // The module is serialized in full before writing, so a failed write leaves OUT.xm as it was.
    const std::vector<uint8_t> module = write_xm(exported.module);
    if (!write_whole_file(arguments.output, module.data(), module.size(), error)) {
        std::cerr << error << '\n';
        return 1;
    }

    const XmModule& written = exported.module;
    // The counts come from the exported module, not from the bytes just written.
    std::cout << arguments.output << ": " << module.size() << " bytes, XM 0x0104: " << written.channels
              << " channels, " << written.orders.size() << " orders, " << written.patterns.size() << " patterns, "
              << written.instruments.size() << " instruments, " << samples_text(exported.samples) << '\n';
    for (const std::string& note : exported.notes)
        std::cout << "note: " << note << '\n';
    return 0;
}
