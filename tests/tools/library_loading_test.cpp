// libavcodec and libsndfile are loaded only when a TrueSpeech sample is decoded
// or an audio file written: no program needs them to start, each works once
// loaded, and without it the program does what it did without the package.
#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <cstring>

#include "tests/support/run_program.h"
#include "tests/support/song_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_data.h"

#if HAVE_LIBAVCODEC
#include <libavcodec/version.h>
#include <libavutil/version.h>
#endif

namespace {

template <typename Value>
Value read_at(const std::vector<uint8_t>& file, std::size_t offset)
{
    Value value{};
    if (offset + sizeof value <= file.size())
        std::memcpy(&value, file.data() + offset, sizeof value);
    else
        ADD_FAILURE() << "offset " << offset << " lies beyond the file";
    return value;
}

// The libraries a 64-bit ELF program names as needed at start-up: the
// DT_NEEDED entries of its dynamic section.
std::vector<std::string> needed_libraries(const std::string& path)
{
    const std::vector<uint8_t> file = read_bytes(path);
    const auto header = read_at<Elf64_Ehdr>(file, 0);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) {
        ADD_FAILURE() << path << " is no 64-bit ELF file";
        return {};
    }
    const auto section = [&](std::size_t index) {
        return read_at<Elf64_Shdr>(file, header.e_shoff + index * header.e_shentsize);
    };
    std::vector<std::string> needed;
    for (std::size_t index = 0; index < header.e_shnum; ++index) {
        const Elf64_Shdr dynamic = section(index);
        if (dynamic.sh_type != SHT_DYNAMIC)
            continue;
        const Elf64_Shdr names = section(dynamic.sh_link);
        for (std::size_t at = dynamic.sh_offset; at + sizeof(Elf64_Dyn) <= dynamic.sh_offset + dynamic.sh_size;
             at += sizeof(Elf64_Dyn)) {
            const auto entry = read_at<Elf64_Dyn>(file, at);
            const std::size_t name = names.sh_offset + entry.d_un.d_val;
            if (entry.d_tag == DT_NEEDED && name < file.size())
                needed.emplace_back(reinterpret_cast<const char*>(file.data() + name),
                                    strnlen(reinterpret_cast<const char*>(file.data() + name), file.size() - name));
        }
    }
    return needed;
}

// The setting that keeps a program from loading the given libraries: the
// folder holds an empty file under each name, and the loader takes the first
// file of a name it finds on the library path, which is no library.
std::string hide_libraries(const TempFolder& folder, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        folder.write(name, {});
    return "LD_LIBRARY_PATH=" + folder.path().string();
}

}  // namespace

TEST(LibraryLoading, ProgramsStartWithoutLibavcodecAndLibsndfile)
{
    for (const char* program : {MARIGAUNT_PATH, SONGTOOL_PATH}) {
        SCOPED_TRACE(program);
        const std::vector<std::string> needed = needed_libraries(program);
        EXPECT_NE(std::find(needed.begin(), needed.end(), "libc.so.6"), needed.end()) << "the list is read";
        for (const std::string& library : needed)
            for (const char* loaded_on_demand : {"libavcodec.", "libavutil.", "libsndfile."})
                EXPECT_FALSE(library.starts_with(loaded_on_demand)) << library;
    }
}

#if HAVE_LIBAVCODEC
// Without libavcodec or libavutil a TrueSpeech sample plays as silence of its
// length, as it does in a build without libavcodec.
TEST(LibraryLoading, TrueSpeechSamplesDecodeWhereLibavcodecLoadsAndAreSilentElsewhere)
{
    ImageSample speech;
    speech.codec_bytes = read_test_data("codecs/truespeech-random.codec");
    speech.decoded_bytes = static_cast<uint32_t>(read_test_data("codecs/truespeech-random.pcm").size());
    speech.format_index = 5;
    ImageSong description = make_song(1);
    description.patterns = {pattern_with(16, 1, {{0, 0, {49, 1, 0, 0, 0}}})};
    description.orders = {0};
    description.instruments = {instrument_with(speech)};
    const TempFolder folder;
    const std::string image = folder.write("speech.img", write_song_image(description));
    const std::vector<std::string> args = {"render", image, "-o", "-", "--seconds", "0.2"};

    const ProgramResult decoded = run_program(SONGTOOL_PATH, args, "");
    ASSERT_EQ(decoded.exit_status, 0) << decoded.err;
    EXPECT_NE(decoded.out.find_first_not_of('\0'), std::string::npos) << "the sample sounds";

    const std::string libraries[] = {"libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR),
                                     "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR)};
    for (const std::string& library : libraries) {
        SCOPED_TRACE(library + " hidden");
        const TempFolder hidden;
        const ProgramResult silent = run_program(SONGTOOL_PATH, args, "", {hide_libraries(hidden, {library})});
        EXPECT_EQ(silent.exit_status, 0);
        EXPECT_EQ(silent.err, decoded.err);
        EXPECT_EQ(silent.out, std::string(decoded.out.size(), '\0'));
    }
}
#endif

// Without libsndfile a WAV or FLAC file is refused in one line before anything
// is written; raw output never needs it.
TEST(LibraryLoading, AudioFilesNeedLibsndfileAndRawOutputDoesNot)
{
    const std::string image = SOURCE_DIR "/assets/song.img";
    const TempFolder hidden;
    const std::string without_libsndfile = hide_libraries(hidden, {"libsndfile.so.1"});
    const TempFolder folder;
    for (const char* name : {"song.wav", "song.flac"}) {
        const std::string path = folder.file(name);
        const ProgramResult result =
            run_program(SONGTOOL_PATH, {"render", image, "-o", path, "--seconds", "0.1"}, "", {without_libsndfile});
        EXPECT_EQ(result.exit_status, 1);
        const std::string says = path + ": writing WAV or FLAC needs libsndfile, which could not be loaded (";
        EXPECT_TRUE(result.err.starts_with(says)) << result.err;
        EXPECT_NE(result.err.find("libsndfile.so.1"), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(folder.names(), std::vector<std::string>{}) << "nothing is left behind";

    const std::vector<std::string> raw_args = {"render", image, "-o", "-", "--seconds", "0.1"};
    const ProgramResult raw = run_program(SONGTOOL_PATH, raw_args, "", {without_libsndfile});
    EXPECT_EQ(raw.exit_status, 0) << raw.err;
    EXPECT_EQ(raw.out, run_program(SONGTOOL_PATH, raw_args, "").out);
}
