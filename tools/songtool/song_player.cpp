/*
 * Makes a song's player program from a stub, with either the banner given or one built from the
 * song's facts.
 */
#include "tools/songtool/song_player.h"

#include "tools/songtool/song_banner.h"

SongProgram song_player(const PlayerStub& stub, const std::string& input, const FileImage& file,
                        const PlaybackSurvey& survey, const std::optional<std::string>& banner)
{
    if (banner)
        return song_program(stub, file.image, [&](std::size_t) { return *banner; });
    BannerFacts facts = file.converted
                            ? module_banner_facts(input, file.module, file.conversion, survey, file.image.size())
                            : image_banner_facts(input, file.image, survey);
    // facts is captured by reference, so every call from song_program sets the size line to the
    // program size it passes in before the banner is built.
    return song_program(stub, file.image, [&](std::size_t program_bytes) {
        facts.size_bytes = program_bytes;
        return song_banner(facts);
    });
}
