#include "output/heard_history.h"

#include <array>
#include <atomic>
#include <cstring>

namespace {

// Block starts are whole frames, so the lowest bit is free to mark an entry
// that holds a block; an entry being written, or never written, holds 0 and
// so needs no space in the program's file.
constexpr uint32_t holds_block = 1;
constexpr std::size_t level_words = (sizeof(LevelRecord) + 3) / 4;

struct HeardEntry {
    std::atomic<uint32_t> start{0};  // the block's first byte in the stream, wrapping at 2^32, | holds_block
    std::atomic<uint32_t> length{0};
    std::atomic<uint64_t> position{0};  // a PositionRecord's bytes
    std::array<std::atomic<uint32_t>, level_words> levels{};
};

struct HeardHistory {
    std::array<HeardEntry, heard_history_blocks> entries;
    uint32_t next_start = 0;  // written by the rendering thread only
    int next_entry = 0;
};

HeardHistory history;


}  // namespace

void heard_history_reset()
{
    for (HeardEntry& entry : history.entries)
        entry.start.store(0);
    history.next_start = 0;
    history.next_entry = 0;
}

void heard_history_add(uint32_t block_bytes, const PositionRecord& position, const LevelRecord& levels)
{
    HeardEntry& entry = history.entries[static_cast<std::size_t>(history.next_entry)];
    entry.start.store(0, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    entry.length.store(block_bytes, std::memory_order_relaxed);
    uint64_t packed = 0;
    std::memcpy(&packed, &position, sizeof position);
    entry.position.store(packed, std::memory_order_relaxed);
    uint32_t words[level_words] = {};
    std::memcpy(words, &levels, sizeof levels);
    for (std::size_t i = 0; i < level_words; ++i)
        entry.levels[i].store(words[i], std::memory_order_relaxed);
    entry.start.store(history.next_start | holds_block, std::memory_order_release);
    history.next_start += block_bytes;
    history.next_entry = (history.next_entry + 1) % heard_history_blocks;
}

bool heard_history_find(uint32_t heard_bytes, PositionRecord* position, LevelRecord* levels)
{
    for (const HeardEntry& entry : history.entries) {
        const uint32_t marked_start = entry.start.load(std::memory_order_acquire);
        if (!(marked_start & holds_block))
            continue;
        if (heard_bytes - (marked_start & ~holds_block) >= entry.length.load(std::memory_order_relaxed))
            continue;
        const uint64_t packed = entry.position.load(std::memory_order_relaxed);
        uint32_t words[level_words];
        for (std::size_t i = 0; i < level_words; ++i)
            words[i] = entry.levels[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        // Rewritten while read: the block is no longer kept.
        if (entry.start.load(std::memory_order_relaxed) != marked_start)
            return false;
        std::memcpy(position, &packed, sizeof *position);
        std::memcpy(levels, words, sizeof *levels);
        return true;
    }
    return false;
}
