#include "output/playback.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mixer/mixer.h"
#include "mixer/voice.h"
#include "output/audio.h"
#include "output/heard_history.h"
#include "platform/wave_out.h"
#include "replay/sequencer.h"
#include "song/memory.h"
#include "song/song.h"

Playback playback;

namespace {

constexpr uint32_t stop_check_period_ms = 50;
// The longest the render thread waits for the device, so that it sees a stop
// request before playback_stop looks again.
constexpr uint32_t longest_wait_ms = 45;
// Room for moving the mix area up to the next 16-byte boundary.
constexpr std::size_t mix_alignment_slack = 256;

int32_t next_block(int32_t block)
{
    return block + 1 == audio.blocks_in_ring ? 0 : block + 1;
}

// Where the play position enters the block after the one it is in: the next
// moment the render thread can have something to do. Counted, like the
// position, in bytes that wrap at 2^32.
uint32_t next_block_start(uint32_t played_bytes)
{
    const uint32_t played_frames = played_bytes / wave_frame_bytes;
    const auto ring_frame = static_cast<int32_t>(played_frames % static_cast<uint32_t>(audio.ring_frames));
    const auto to_next_block = static_cast<uint32_t>(audio.block_frames - ring_frame % audio.block_frames);
    return (played_frames + to_next_block) * wave_frame_bytes;
}

// The device plays the ring until audio_close resets it, so a ring is only
// released once no device holds it: at the end of an offline session, or when
// the next playback begins after the device was closed.
void release_idle_ring()
{
    const bool on_device = audio.wave_header.data == reinterpret_cast<unsigned char*>(playback.pcm_ring) &&
                           (audio.wave_header.flags & header_in_queue);
    if (on_device)
        return;
    mem_free(playback.pcm_ring);
    playback.pcm_ring = nullptr;
}

void release_reports();

// The start state and the buffers, shared by the real-time and the offline
// path; false, with no buffer kept, when memory runs out.
bool set_up_playback(Song* song, int32_t global_volume)
{
    song_start(song, global_volume);
    playback.playing_song = song;
    release_idle_ring();
    const auto ring_frames = static_cast<std::size_t>(audio.ring_frames);
    // The level records follow the position reports in the same block.
    playback.position_ring = static_cast<PositionRecord*>(
        mem_alloc(audio.blocks_in_ring * (sizeof(PositionRecord) + sizeof(LevelRecord))));
    if (playback.position_ring)
        playback.level_ring = reinterpret_cast<LevelRecord*>(playback.position_ring + audio.blocks_in_ring);
    playback.pcm_ring = static_cast<int16_t*>(mem_alloc(ring_frames * wave_frame_bytes));
    playback.mix_allocation = mem_alloc(ring_frames * 2 * sizeof(float) + mix_alignment_slack);
    if (!playback.position_ring || !playback.pcm_ring || !playback.mix_allocation) {
        release_reports();
        mem_free(playback.pcm_ring);
        mem_free(playback.mix_allocation);
        playback.pcm_ring = nullptr;
        playback.mix_allocation = nullptr;
        playback.playing_song = nullptr;
        return false;
    }
    const auto mix_start = reinterpret_cast<uintptr_t>(playback.mix_allocation);
    playback.mix_buffer = reinterpret_cast<float*>((mix_start + 15) & ~uintptr_t{15});
    playback.render_block_index = 0;
    heard_history_reset();
    // Playback starts on block 0 whatever an earlier playback left here.
    playback.audible_block_index.store(0);
    playback.order_request.store(-1);
    playback.global_volume_request.store(-1);
    return true;
}

// Makes the changes another thread asked for; run at a tick boundary.
void take_requests(Song* song)
{
    const int32_t order = playback.order_request.exchange(-1);
    if (order >= 0) {
        song->next_order = std::min(order, song->song_length - 1);
        song->next_row = 0;
        song->tick = 0;
        song->pattern_delay_ticks = 0;
    }
    const int32_t volume = playback.global_volume_request.exchange(-1);
    if (volume >= 0)
        song->global_volume = volume;
}

// The sample's largest magnitude over the next stretch it plays, scaled by
// the voice's gain in effect: 0 to 255 for silence to full scale.
int32_t voice_level(const Voice& voice)
{
    constexpr uint32_t peak_window = 32;
    const Sample* sample = voice.sample;
    if (!sample || !sample->data || voice.position < 0 || static_cast<uint32_t>(voice.position) >= sample->length)
        return 0;
    const auto start = static_cast<uint32_t>(voice.position);
    const uint32_t end = std::min(sample->length, start + peak_window);
    int32_t peak = 0;
    for (uint32_t i = start; i < end; ++i)
        peak = std::max(peak, std::abs(static_cast<int32_t>(sample->data[i])));
    // 255 x 256 is a gain of one.
    const int64_t gain = std::max(std::abs(voice.current_gain_left), std::abs(voice.current_gain_right));
    return static_cast<int32_t>(std::min<int64_t>(255, gain * peak * 255 / (int64_t{255 * 256} * 32768)));
}

void record_levels(const Song& song, LevelRecord& record)
{
    for (int channel = 0; channel < metered_channels; ++channel) {
        int32_t level = 0;
        if (channel < song.channel_count)
            level = std::max(voice_level(mixer.voice_table[channel]),
                             voice_level(mixer.voice_table[channel + partner_distance]));
        record.channel[channel] = static_cast<uint8_t>(level);
    }
    record.global_volume = static_cast<uint8_t>(std::clamp(song.global_volume, 0, 255));
    record.speed = static_cast<uint8_t>(std::clamp(song.speed, 0, 255));
    record.bpm = static_cast<uint8_t>(std::clamp(song.bpm, 0, 255));
}

void release_reports()
{
    mem_free(playback.position_ring);
    playback.position_ring = nullptr;
    playback.level_ring = nullptr;
}

// The reports of the block being heard: the one holding the byte the device
// says is heard, where it can tell and the block is still kept; else the
// ring's block at the play position. False when nothing plays.
bool heard_reports(const Song* song, PositionRecord* position, LevelRecord* levels)
{
    if (!song || !playback.position_ring)
        return false;
    uint32_t heard_bytes = 0;
    if (query_heard_position(&heard_bytes) && heard_history_find(heard_bytes, position, levels))
        return true;
    const int32_t block = playback.audible_block_index.load();
    *position = playback.position_ring[block];
    *levels = playback.level_ring[block];
    return true;
}

PositionRecord heard_position(const Song* song)
{
    PositionRecord position{};
    LevelRecord levels;
    heard_reports(song, &position, &levels);
    return position;
}

}  // namespace

void playback_reset()
{
    release_idle_ring();
    playback.playing_song = nullptr;
    playback.pcm_ring = nullptr;
    playback.mix_buffer = nullptr;
    playback.mix_allocation = nullptr;
    playback.position_ring = nullptr;
    playback.level_ring = nullptr;
    playback.render_block_index = 0;
    playback.audible_block_index.store(0);
    heard_history_reset();
    playback.order_request.store(-1);
    playback.global_volume_request.store(-1);
    playback.stop_request.store(false);
    playback.rendering.store(false);
    playback.thread_done.store(true);
    playback.render_thread_handle = nullptr;
}

bool playback_start(Song* song, int32_t global_volume)
{
    if (!set_up_playback(song, global_volume))
        return false;
    prepare_ring(playback.pcm_ring, static_cast<uint32_t>(audio.ring_frames) * wave_frame_bytes);
    // The whole ring is rendered before any sound is made.
    do
        render_block();
    while (playback.render_block_index != 0);
    start_ring();
    playback.stop_request.store(false);
    playback.render_thread_handle = thread_start(render_thread, "render");
    return true;
}

void playback_stop()
{
    playback.stop_request.store(true);
    wait_while_rendering();
    if (playback.render_thread_handle) {
        // The thread may render further blocks until its next look at the
        // request; nothing is released before it has said it is done.
        while (!playback.thread_done.load())
            sleep_ms(stop_check_period_ms);
        thread_join(playback.render_thread_handle);
        playback.render_thread_handle = nullptr;
    }
    // The voices point into the song, which its owner releases next; a later
    // playback of another song must not find them still playing it.
    mixer_clear_voices();
    mem_free(playback.mix_allocation);
    playback.mix_allocation = nullptr;
    playback.mix_buffer = nullptr;
    unprepare_ring();
    playback.playing_song = nullptr;
    release_reports();
    release_idle_ring();
}

void wait_while_rendering()
{
    while (playback.rendering.load())
        ;
}

int render_thread()
{
    playback.thread_done.store(false);
    // A device that cannot tell its position leaves the last count, so
    // nothing more is rendered until it can.
    uint32_t played_bytes = 0;
    while (!playback.stop_request.load()) {
        query_play_position(&played_bytes);
        render_behind(played_bytes);
        wait_for_play_position(next_block_start(played_bytes), longest_wait_ms);
    }
    playback.thread_done.store(true);
    return 0;
}

void render_behind(uint32_t played_bytes)
{
    const uint32_t played_frames = played_bytes / wave_frame_bytes;
    const auto ring_frame = static_cast<int32_t>(played_frames % static_cast<uint32_t>(audio.ring_frames));
    const int32_t cursor = ring_frame / audio.block_frames;
    while (playback.render_block_index != cursor) {
        playback.rendering.store(true);
        render_block();
        playback.audible_block_index.store(next_block(playback.audible_block_index.load()));
        playback.rendering.store(false);
    }
}

void render_block()
{
    const std::size_t first_frame = static_cast<std::size_t>(playback.render_block_index) * audio.block_frames;
    float* mix = playback.mix_buffer + 2 * first_frame;
    std::fill(mix, mix + 2 * audio.block_frames, 0.0f);
    render_block_mix(mix);
    float_to_pcm16(playback.pcm_ring + 2 * first_frame, mix, audio.block_frames);
}

void render_block_mix(float* mix)
{
    Song* song = playback.playing_song;
    const int32_t block = playback.render_block_index;
    int32_t remaining = song->samples_to_tick;  // frames left in the current tick
    int32_t done = 0;
    while (done < audio.block_frames) {
        if (remaining == 0) {
            take_requests(song);
            song->tick_handler(song);
            // Read after the tick, so that a tempo change applies to the tick that made it.
            remaining = song->samples_per_tick;
        }
        const int32_t frames = std::min(remaining, audio.block_frames - done);
        mix_voices(mix + 2 * done, frames);
        // Rounded per stretch between ticks and block edges, as the song's clock runs.
        const double milliseconds = frames * static_cast<double>(audio.seconds_per_sample) * 1000.0;
        song->elapsed_ms = static_cast<int32_t>(static_cast<uint32_t>(song->elapsed_ms) +
                                                static_cast<uint32_t>(std::nearbyint(milliseconds)));
        done += frames;
        remaining -= frames;
    }

    PositionRecord& report = playback.position_ring[block];
    report.elapsed_ms = song->elapsed_ms;
    report.row = static_cast<uint8_t>(song->row);
    report.order = static_cast<uint8_t>(song->order_position);
    record_levels(*song, playback.level_ring[block]);
    heard_history_add(static_cast<uint32_t>(audio.block_frames) * wave_frame_bytes, report, playback.level_ring[block]);
    song->samples_to_tick = remaining;
    playback.render_block_index = next_block(block);
}

void float_to_pcm16(int16_t* dst, const float* src, int32_t frames)
{
    if (frames <= 0 || !dst || !src)
        return;
    const std::size_t samples = static_cast<std::size_t>(frames) * 2;
    std::size_t i = 0;
#if defined(__wasm_simd128__)
    // Eight samples at a time in WebAssembly's own instructions (the SSE2
    // conversion below becomes a library call per sample there): limits that
    // pass a NaN on, rounding to nearest even, and a conversion that gives 0
    // for a NaN.
    const v128_t lowest = wasm_f32x4_splat(-32768.0f);
    const v128_t highest = wasm_f32x4_splat(32767.0f);
    for (; i + 8 <= samples; i += 8) {
        v128_t halves[2];
        for (int half = 0; half < 2; ++half) {
            const v128_t limited = wasm_f32x4_min(highest, wasm_f32x4_max(lowest, wasm_v128_load(src + i + 4 * half)));
            halves[half] = wasm_i32x4_trunc_sat_f32x4(wasm_f32x4_nearest(limited));
        }
        wasm_v128_store(dst + i, wasm_i16x8_narrow_i32x4(halves[0], halves[1]));
    }
#elif defined(__SSE2__)
    // Eight samples at a time, to the same bits as the loop below: the same
    // limits, the processor's rounding to nearest even, and 0 for a NaN, as
    // the scalar conversion gives.
    const __m128 lowest = _mm_set1_ps(-32768.0f);
    const __m128 highest = _mm_set1_ps(32767.0f);
    for (; i + 8 <= samples; i += 8) {
        __m128i halves[2];
        for (int half = 0; half < 2; ++half) {
            const __m128 value = _mm_loadu_ps(src + i + 4 * half);
            // Operands in this order pass a NaN through to the conversion.
            const __m128 limited = _mm_min_ps(highest, _mm_max_ps(lowest, value));
            const __m128i not_a_number = _mm_castps_si128(_mm_cmpunord_ps(value, value));
            halves[half] = _mm_andnot_si128(not_a_number, _mm_cvtps_epi32(limited));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packs_epi32(halves[0], halves[1]));
    }
#endif
    for (; i < samples; ++i) {
        // Limiting first keeps the conversion in range; it cannot change
        // where a value in range rounds to.
        const float limited = std::clamp(src[i], -32768.0f, 32767.0f);
        dst[i] = static_cast<int16_t>(std::lrintf(limited));
    }
}

uint32_t position_order(const Song* song)
{
    return heard_position(song).order;
}

uint32_t position_row(const Song* song)
{
    return heard_position(song).row;
}

int32_t position_time(const Song* song)
{
    return heard_position(song).elapsed_ms;
}

bool position_levels(const Song* song, LevelRecord* levels)
{
    PositionRecord position;
    return heard_reports(song, &position, levels);
}

void playback_pause()
{
    pause_ring();
}

void playback_resume()
{
    restart_ring();
}

void request_order(int32_t order)
{
    playback.order_request.store(std::max(order, 0));
}

void request_global_volume(int32_t volume)
{
    playback.global_volume_request.store(std::max(volume, 0));
}

bool offline_start(Song* song, int32_t global_volume)
{
    return set_up_playback(song, global_volume);
}

const int16_t* offline_render_block()
{
    const int32_t block = playback.render_block_index;
    render_block();
    return playback.pcm_ring + 2 * static_cast<std::size_t>(block) * audio.block_frames;
}
