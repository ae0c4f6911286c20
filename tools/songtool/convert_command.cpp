/*
 * Carries out songtool convert: it parses the arguments, reads and parses the XM file, applies the
 * optional tracker-level and tracker-effects edits, converts, surveys one pass of the image, then
 * writes the image and an optional banner. The edits change the module before image_of_module, so
 * the image plays them. Every failure prints one line and returns 1. On success the warnings go to
 * stderr and, unless --quiet is given, the report to stdout, both built from a ConvertFacts that
 * points at this function's locals.
 */
#include <iostream>
#include <new>

#include "tools/convert/tracker_effects.h"
#include "tools/convert/tracker_level.h"
#include "tools/convert/xm_convert.h"
#include "tools/io/file_io.h"
#include "tools/render/playback_survey.h"
#include "tools/songtool/commands.h"
#include "tools/songtool/convert_report.h"
#include "tools/songtool/module_image.h"
#include "tools/songtool/song_banner.h"

namespace {

// Printed only for a lone --help or -h; it is also the text other errors point to.
const char* const convert_help =
    "usage: songtool convert IN.xm -o OUT.img [--codec CODEC] [--sample N=SETTINGS]...\n"
    "                        [--tracker-level] [--tracker-effects]\n"
    "                        [--banner BANNER.txt] [--quiet]\n"
    "Converts a FastTracker 2 module (XM 0x0102 and later) into a song image for the\n"
    "player.\n"
    "\n"
    "  -o OUT.img            the image to write; it is written whole or not at all\n"
    "  --codec CODEC         codec of every sample: alaw (default), mulaw, msadpcm,\n"
    "                        ima, gsm\n"
    "  --sample N=SETTINGS   settings of instrument N's samples, or of sample S of\n"
    "                        instrument N when N is N.S (samples count from 0).\n"
    "                        SETTINGS is a comma-separated list of a codec name,\n"
    "                        gain=G (0..255: the player amplifies by (G + 16) / 16)\n"
    "                        and crossfade=P (0..100: percent of the loop blended\n"
    "                        into its start). Repeatable; a later setting wins.\n"
    "  --tracker-level       start the song at the trackers' global volume (64, not\n"
    "                        the player's 92) with a G40 in a free effect column of\n"
    "                        the first row; a warning says when that cannot be done\n"
    "  --tracker-effects     write the cells the player would play differently so\n"
    "                        that it plays them as trackers do: EC0 as C00, a tone\n"
    "                        portamento in the volume column of a note's cell as\n"
    "                        3xx when the effect column is free; a note says what\n"
    "                        was written, a warning what could not be\n"
    "  --banner BANNER.txt   also write a banner for a player built around the\n"
    "                        song: its name, one pass's length, the image's size\n"
    "                        and codecs\n"
    "  --quiet               leave the report out; warnings and refusals still show\n"
    "\n"
    "Prints a table of the samples: codec, sample count, bytes in the module and in\n"
    "the image, and the signal-to-noise ratio of the codec (before gain and\n"
    "crossfade); then where the player sounds different from trackers, measured on\n"
    "one pass of the image (tick lengths and the drift they make, auto-vibrato,\n"
    "voices too quiet for the player, effects the player takes its own way, each\n"
    "with its first order, row and channel, the level, peak and clipping), and the\n"
    "image's size. Warnings on stderr name what will not sound as in the tracker.\n"
    "A module the player cannot play is refused with\n"
    "\"IN.xm: offset N: what is wrong\" or \"IN.xm: what is wrong\", a file that is\n"
    "no XM module with \"IN.xm: not an XM module\"; the exit status is 1.\n";

// Empty input or output strings mean the option or name was not given; parse_arguments refuses
// both.
struct Arguments {
    std::string input;
    std::string output;
    std::string banner;
    bool tracker_level = false;
    bool tracker_effects = false;
    bool quiet = false;
    ConvertOptions options;
};

bool parse_arguments(const std::vector<std::string>& args, Arguments& parsed, std::string& error)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // take_convert_option handles the options convert shares with exe (the same call appears
        // there). A refusal ends parsing, and the error it set is the one reported.
        const OptionTaken taken = take_convert_option(args, i, parsed.options, error);
        if (taken == OptionTaken::refused)
            return false;
        if (taken == OptionTaken::yes)
            continue;
        // Checked before args[++i] so that a trailing -o or --banner cannot read past the end.
        if ((arg == "-o" || arg == "--banner") && i + 1 == args.size()) {
            error = arg + " needs a value";
            return false;
        }
        if (arg == "-o") {
            parsed.output = args[++i];
        } else if (arg == "--banner") {
            parsed.banner = args[++i];
        } else if (arg == "--tracker-level") {
            parsed.tracker_level = true;
        } else if (arg == "--tracker-effects") {
            parsed.tracker_effects = true;
        } else if (arg == "--quiet") {
            parsed.quiet = true;
        } else if (arg.starts_with("-") && arg != "-") {
            error = "unknown option " + arg;
            return false;
        } else if (parsed.input.empty()) {
            parsed.input = arg;
        } else {
            error = "more than one input module";
            return false;
        }
    }
    if (parsed.input.empty() || parsed.output.empty()) {
        error = "expected IN.xm -o OUT.img";
        return false;
    }
    return true;
}

}  // namespace

int convert_command(const std::vector<std::string>& args)
{
    // --help only counts as the sole argument; elsewhere it is an unknown option.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << convert_help;
        return 0;
    }
    Arguments arguments;
    std::string error;
    if (!parse_arguments(args, arguments, error)) {
        std::cerr << "songtool convert: " << error << " (see songtool convert --help)\n";
        return 1;
    }
    std::vector<uint8_t> bytes;
    if (!read_whole_file(arguments.input, bytes, error)) {
        std::cerr << error << '\n';
        return 1;
    }
    XmModule module;
    if (!read_module(arguments.input, bytes, module, error)) {
        std::cerr << error << '\n';
        return 1;
    }

    // level_edit and effects_edit are default-constructed when their option is absent; facts
    // points at them only when it is given, which is how the report tells the two cases apart.
    TrackerLevelEdit level_edit;
    if (arguments.tracker_level)
        level_edit = keep_tracker_level(module);
    TrackerEffectsEdit effects_edit;
    if (arguments.tracker_effects)
        effects_edit = keep_tracker_effects(module);

    Conversion conversion;
    std::vector<uint8_t> image;
    if (!image_of_module(arguments.input, module, arguments.options, conversion, image, error)) {
        std::cerr << error << '\n';
        return 1;
    }
    PlaybackSurvey survey;
    // A failed allocation during the survey ends the command before anything is written, so no
    // image is left behind.
    try {
        survey = survey_playback(image.data(), survey_limit_frames);
    } catch (const std::bad_alloc&) {
        std::cerr << no_memory_line(arguments.input) << '\n';
        return 1;
    }
    // The image is written after the survey, so the report's figures match the bytes on disk.
    if (!write_whole_file(arguments.output, image.data(), image.size(), error)) {
        std::cerr << error << '\n';
        return 1;
    }
    // The banner needs the survey and the image's size, so it comes after both. If writing it
    // fails, the command returns 1 while the image already exists.
    if (!arguments.banner.empty()) {
        const std::string banner = song_banner(module_banner_facts(arguments.input, module, conversion, survey, image.size()));
        if (!write_whole_file(arguments.banner, banner.data(), banner.size(), error)) {
            std::cerr << error << '\n';
            return 1;
        }
    }

    // Every pointer here refers to a local of this function and stays valid only until it returns,
    // which is after the warnings and report are built.
    ConvertFacts facts;
    facts.input = arguments.input;
    facts.output = arguments.output;
    facts.module = &module;
    facts.conversion = &conversion;
    facts.survey = &survey;
    facts.image = &image;
    facts.module_bytes = bytes.size();
    if (arguments.tracker_level)
        facts.level_edit = &level_edit;
    if (arguments.tracker_effects)
        facts.effects_edit = &effects_edit;
    // Warnings print even with --quiet; only the report is left out.
    std::cerr << convert_warnings(facts);
    if (!arguments.quiet)
        std::cout << convert_report(facts);
    return 0;
}
