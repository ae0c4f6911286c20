// The player program of a file's song, as songtool exe and the web page make
// it from a stub: the same bytes wherever it is made.
#pragma once

#include <optional>
#include <string>

#include "tools/exe/song_program.h"
#include "tools/render/playback_survey.h"
#include "tools/songtool/module_image.h"

// With no banner given, the banner is made from the song as convert --banner
// makes it, its size line the program's own size. `input` names the file (its
// name goes into that banner); `survey` is one pass of file.image. Throws an
// InputFault where the stub cannot hold the song.
SongProgram song_player(const PlayerStub& stub, const std::string& input, const FileImage& file,
                        const PlaybackSurvey& survey, const std::optional<std::string>& banner);
