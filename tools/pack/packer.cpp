#include "tools/pack/packer.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "song/packed_model.h"
#include "song/unpack.h"
#include "tools/pack/match_finder.h"
#include "tools/pack/operations.h"
#include "tools/pack/stream_writer.h"

using namespace packed_model;

namespace {

// How hard the parse looks: the ways of reaching a position it keeps (the
// cheapest, with different histories), how far ahead it plans at most, and
// the copy length it takes at once without weighing anything else. The
// quick parse that chooses the literal contexts keeps one way.
constexpr unsigned beam_width = 8;
constexpr unsigned trial_beam_width = 1;
constexpr unsigned trial_literal_bits = 3;
constexpr std::size_t plan_length = 4096;
constexpr uint32_t long_length = 273;
constexpr unsigned search_depth = 256;

// One way of reaching a position: its price, the history it leaves and the
// operation that ended it, from which entry of which earlier position.
struct Entry {
    uint32_t price;
    History history;
    uint32_t from;
    uint32_t from_entry;
    Op op;
};

// The cheapest ways of reaching one position, cheapest first, at most
// `width` of them, no two with the same history (the same future): of those
// only the cheaper is kept.
struct Reached {
    Entry entries[beam_width];
    unsigned count = 0;

    bool worth(uint32_t price, unsigned width) const { return count < width || price < entries[count - 1].price; }

    void offer(const Entry& entry, unsigned width)
    {
        unsigned at = 0;
        while (at < count && !(entries[at].history == entry.history))
            ++at;
        if (at < count) {
            if (entry.price >= entries[at].price)
                return;
        } else if (count < width) {
            at = count++;
        } else {
            at = count - 1;
        }
        // Moved up from where it replaces an entry to its place by price.
        for (; at > 0 && entries[at - 1].price > entry.price; --at)
            entries[at] = entries[at - 1];
        entries[at] = entry;
    }
};

// Packs the data with literal contexts of literal_bits high bits of the byte
// before, keeping `width` ways of reaching each position.
class Parse {
public:
    Parse(const std::vector<uint8_t>& data, const MatchFinder& finder, unsigned literal_bits, unsigned width)
        : data_(data),
          finder_(finder),
          literal_bits_(literal_bits),
          width_(width),
          writer_(data.data(), literal_bits),
          reached_(std::min(data.size(), plan_length) + long_length + 1)
    {
    }

    // The operations chosen, coded as the parse goes: the prices of each plan
    // come from the probabilities that coding the ones before it left.
    std::vector<Op> run()
    {
        std::vector<Op> ops;
        while (writer_.position() < data_.size()) {
            const std::size_t planned = ops.size();
            plan(writer_.position(), ops);
            for (std::size_t i = planned; i < ops.size(); ++i) {
                writer_.write(ops[i]);
                lengths_priced_ &= ops[i].kind == literal;
            }
        }
        return ops;
    }

    std::vector<uint8_t> finish() { return writer_.finish(uint32_t(data_.size())); }

private:
    // Appends the cheapest operations from pos at today's probabilities, to
    // the next position that every way passes (or plan_length on), or up to
    // and with a long copy.
    void plan(std::size_t pos, std::vector<Op>& ops)
    {
        price_lengths();
        reached_[0].entries[0] = Entry{0, writer_.history(), 0, 0, {}};
        reached_[0].count = 1;
        std::size_t furthest = 0;
        std::size_t end = 0;
        Op last{};
        bool long_copy = false;
        for (std::size_t i = 0;; ++i) {
            const std::size_t at = pos + i;
            if (at == data_.size() || i == plan_length || (i > 0 && furthest == i)) {
                end = i;
                break;
            }
            const std::size_t left = data_.size() - at;
            finder_.find(at, std::min<std::size_t>(left, long_length), matches_);
            if (const Op copy = long_copy_at(at, reached_[i].entries[0].history); copy.length > 0) {
                end = i;
                last = copy;
                long_copy = true;
                break;
            }
            price_distances();
            for (unsigned e = 0; e < reached_[i].count; ++e)
                furthest = std::max(furthest, offer_from(i, e, at));
        }
        const std::size_t planned = ops.size();
        if (long_copy)
            ops.push_back(last);
        for (std::size_t i = end, e = 0; i > 0;) {
            const Entry& entry = reached_[i].entries[e];
            ops.push_back(entry.op);
            i = entry.from;
            e = entry.from_entry;
        }
        std::reverse(ops.begin() + std::ptrdiff_t(planned), ops.end());
        for (std::size_t i = 0; i <= furthest; ++i)
            reached_[i].count = 0;
    }

    // A copy of long_length or more at `at` for the cheapest way there: the
    // longest of the rep matches and the nearest match found; none (length
    // 0) when there is no such copy.
    Op long_copy_at(std::size_t at, const History& history) const
    {
        const std::size_t left = data_.size() - at;
        Op best{literal, 0, 0, 0};
        for (unsigned index = 0; index < 4; ++index) {
            const uint32_t distance = history.reps[index];
            if (distance == 0 || distance > at)
                continue;
            const std::size_t length = finder_.length_at(at, distance, left);
            if (length >= long_length && length > best.length)
                best = {rep, uint32_t(length), 0, index};
        }
        if (!matches_.empty() && matches_.back().length >= long_length) {
            const uint32_t distance = matches_.back().distance;
            const std::size_t length = finder_.length_at(at, distance, left);
            if (length > best.length)
                best = {match, uint32_t(length), distance, 0};
        }
        return best;
    }

    void price_distances()
    {
        distance_prices_.clear();
        for (const Match& m : matches_) {
            PriceSink sink{writer_.probabilities()};
            code_number(sink, distance_at, m.distance);
            distance_prices_.push_back(sink.total);
        }
    }

    // Offers every operation from entry e of position i (at in the data);
    // returns the furthest position offered.
    std::size_t offer_from(std::size_t i, unsigned e, std::size_t at)
    {
        const Entry from = reached_[i].entries[e];
        const History& history = from.history;
        const unsigned state = history.state;
        std::size_t furthest = i + 1;
        // The history after an operation does not depend on its length.
        const auto offer = [&](std::size_t to, uint32_t price, const History& then, const Op& op) {
            if (!reached_[to].worth(price, width_))
                return;
            reached_[to].offer(Entry{price, then, uint32_t(i), e, op}, width_);
            furthest = std::max(furthest, to);
        };

        const Op literal_op{literal, 1, 0, 0};
        PriceSink literal_price{writer_.probabilities()};
        code_op(literal_price, history, data_.data(), at, literal_op, literal_bits_);
        offer(i + 1, from.price + literal_price.total, after(history, literal_op), literal_op);

        const std::size_t left = std::min<std::size_t>(data_.size() - at, long_length - 1);
        const uint32_t copy_price = from.price + bit_price(writer_.probabilities()[is_literal_at + state], 0);
        for (unsigned index = 0; index < 4; ++index) {
            const uint32_t distance = history.reps[index];
            if (distance == 0 || distance > at)
                continue;
            const std::size_t length = finder_.length_at(at, distance, left);
            if (length == 0)
                continue;
            PriceSink head{writer_.probabilities()};
            head.bit(is_rep_at + state, 1);
            code_tree(head, rep_index_at + state * 4, 4, index);
            Op op{rep, 1, 0, index};
            const History then = after(history, op);
            for (; op.length <= length; ++op.length)
                offer(i + op.length, copy_price + head.total + rep_length_prices_[op.length], then, op);
        }

        const uint32_t match_price = copy_price + bit_price(writer_.probabilities()[is_rep_at + state], 0);
        uint32_t shortest = 2;
        for (std::size_t m = 0; m < matches_.size(); ++m) {
            Op op{match, shortest, matches_[m].distance, 0};
            const History then = after(history, op);
            for (; op.length <= matches_[m].length; ++op.length)
                offer(i + op.length, match_price + match_length_prices_[op.length] + distance_prices_[m], then, op);
            shortest = op.length;
        }
        return furthest;
    }

    // The prices of copy lengths, again whenever a copy has moved their
    // probabilities.
    void price_lengths()
    {
        if (lengths_priced_)
            return;
        for (uint32_t length = 1; length < long_length; ++length) {
            PriceSink rep_sink{writer_.probabilities()};
            code_number(rep_sink, rep_length_at, length);
            rep_length_prices_[length] = rep_sink.total;
            PriceSink match_sink{writer_.probabilities()};
            code_number(match_sink, match_length_at, length);
            match_length_prices_[length] = match_sink.total;
        }
        lengths_priced_ = true;
    }

    const std::vector<uint8_t>& data_;
    const MatchFinder& finder_;
    const unsigned literal_bits_;
    const unsigned width_;
    StreamWriter writer_;

    std::vector<Reached> reached_;
    std::vector<Match> matches_;
    std::vector<uint32_t> distance_prices_;
    uint32_t rep_length_prices_[long_length] = {};
    uint32_t match_length_prices_[long_length] = {};
    bool lengths_priced_ = false;
};

// The size of the stream of the operations with literal contexts of
// literal_bits bits.
std::size_t stream_size(const std::vector<uint8_t>& data, const std::vector<Op>& ops, unsigned literal_bits)
{
    StreamWriter writer(data.data(), literal_bits);
    for (const Op& op : ops)
        writer.write(op);
    return writer.finish(0).size();
}

}  // namespace

// The literal contexts are chosen on the operations of a quick parse: coded
// with each number of context bits, the smallest stream wins. The parse in
// earnest follows with that number.
std::vector<uint8_t> pack_image(const std::vector<uint8_t>& image)
{
    if (image.size() > INT32_MAX)
        throw std::length_error("the packer takes at most 2 GiB");
    const MatchFinder finder(image, search_depth);
    const std::vector<Op> trial = Parse(image, finder, trial_literal_bits, trial_beam_width).run();
    std::size_t smallest = SIZE_MAX;
    unsigned literal_bits = 0;
    for (unsigned bits = 0; bits <= max_literal_context_bits; ++bits) {
        const std::size_t size = stream_size(image, trial, bits);
        if (size < smallest) {
            smallest = size;
            literal_bits = bits;
        }
    }
    Parse parse(image, finder, literal_bits, beam_width);
    parse.run();
    return parse.finish();
}

bool unpacks_to(const std::vector<uint8_t>& packed, const std::vector<uint8_t>& image)
{
    std::vector<uint8_t> unpacked(unpacked_size(packed.data(), packed.size()));
    return unpacked.size() == image.size() &&
           unpack(packed.data(), packed.size(), unpacked.data(), unpacked.size()).fault == UnpackFault::none &&
           unpacked == image;
}
