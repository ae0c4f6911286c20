/*
 * Builds a song image whose instruments use GSM twice, MS ADPCM, TrueSpeech and a mu-law sample
 * without bytes. It then runs embed_image on that image with a banner and checks the decoder table
 * in decoders.cpp. It then gives the tool the image cut one byte short and expects it to be
 * refused, with the file and an offset named.
 */
#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/support/song_builder.h"
#include "tests/support/temp_folder.h"

// The player's decoder table names the codecs of the samples that have codec
// bytes, once each, and no others: a sample without data is never decoded.
TEST(EmbedImage, WritesTheDecodersOfTheSongsSamplesAlone)
{
    ImageSong song = make_song(1);
    const auto add = [&song](ImageSample sample) { song.instruments.push_back(instrument_with(std::move(sample))); };
    add(sample_of_bytes(std::vector<uint8_t>(65, 0), 4));  // GSM
    add(sample_of_bytes(ms_adpcm_line(0, 0), 2));          // MS ADPCM
    add(sample_of_bytes(std::vector<uint8_t>(65, 0), 4));  // GSM again
    add(sample_of_bytes(std::vector<uint8_t>(32, 0), 5));  // TrueSpeech
    ImageSample empty;
    // With no codec bytes, this sample must bring no decoder into the table.
    empty.format_index = 1;  // mu-law, but without codec bytes
    add(empty);

    const TempFolder folder;
    const std::string image = folder.write("song.img", write_song_image(song));
    const std::string banner = folder.write("banner.txt", std::vector<uint8_t>{'h', 'i'});
    // The arguments are the image, the banner, then the song source and the decoder source to
    // write.
    const ProgramResult result =
        run_program(EMBED_IMAGE_PATH, {image, banner, folder.file("song.cpp"), folder.file("decoders.cpp")}, "");
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const std::vector<uint8_t> bytes = read_bytes(folder.file("decoders.cpp"));
    const std::string source(bytes.begin(), bytes.end());
    // Entries follow the format index (2, 4, 5), not the order of the instruments. GSM is listed
    // once. TrueSpeech stands under HAVE_LIBAVCODEC, and nullptr ends the list.
    EXPECT_NE(source.find("const CodecDecoder* const known_decoders[] = {\n"
                          "    &ms_adpcm_decoder,\n"
                          "    &gsm_decoder,\n"
                          "#if HAVE_LIBAVCODEC\n"
                          "    &truespeech_decoder,\n"
                          "#endif\n"
                          "    nullptr,\n"
                          "};\n"),
              std::string::npos)
        << source;

    // Dropping the last byte makes the image fail its check.
    std::vector<uint8_t> damaged = write_song_image(song);
    damaged.resize(damaged.size() - 1);
    const ProgramResult refused = run_program(
        EMBED_IMAGE_PATH, {folder.write("damaged.img", damaged), banner, folder.file("x.cpp"), folder.file("y.cpp")},
        "");
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_NE(refused.err.find("damaged.img: offset "), std::string::npos) << refused.err;
}
