// What the page is told of a loaded song, and of a load that failed, as JSON.
#pragma once

#include <string>

#include "tools/image/image_writer.h"
#include "tools/render/playback_survey.h"

// {"name":...,"channels":N,"orders":N,"lengthMs":N,"cameRound":B,"codecs":...,
// "note":...}: one pass's length and whether it came round within the
// survey's limit (null without a survey); the note says which samples play as
// silence for want of a decoder here.
std::string song_facts(const std::string& name, const ImageSong& song, const PlaybackSurvey* survey);

// {"ok":true,"report":...,"info":FACTS}
std::string success_json(const std::string& facts, const std::string& report);
// {"ok":false,"error":...}
std::string failure_json(const std::string& error);

// How convert's report names the image of a module: "song.xm" gives "song.img".
std::string image_name(const std::string& module_name);
