#include "tools/convert/envelope_limits.h"

#include "song/image_layout.h"

namespace {

constexpr unsigned max_level = image_layout::instrument_header::max_envelope_level;

// The loader turns off an envelope of fewer than 2 points.
bool plays(const XmEnvelope& envelope)
{
    return (envelope.type & envelope_on) && envelope.count >= 2;
}

}  // namespace

XmEnvelope limited_envelope(XmEnvelope envelope, const std::string& name, const ConversionRemarks& remarks)
{
    // The tracker lets a level above 64 through; the player's mixing holds only 0..64.
    bool clamped = false;
    for (unsigned i = 0; i < envelope.count; ++i)
        if (envelope.points[i].y > max_level) {
            envelope.points[i].y = max_level;
            clamped = true;
        }
    if (clamped && plays(envelope))
        remarks.warnings.push_back(name + ": levels above " + std::to_string(max_level) + " are taken as " +
                                   std::to_string(max_level));

    // A sustain or loop on a point the envelope does not have is never reached.
    if ((envelope.type & envelope_sustain) && envelope.count >= 2 && envelope.sustain >= envelope.count) {
        envelope.type &= ~envelope_sustain;
        remarks.notes.push_back(name + ": sustain point " + std::to_string(envelope.sustain) + " is not among its " +
                                std::to_string(envelope.count) + " points and is left out");
    }
    if (envelope.loop_start >= envelope.count || envelope.loop_end >= envelope.count)
        envelope.type &= ~envelope_loop;
    return envelope;
}
