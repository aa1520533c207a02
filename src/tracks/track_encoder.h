#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "platform/file.h"
#include "stage/conversion_state.h"
#include "tracks/channel_rows.h"
#include "tracks/track_bytes.h"
#include "tracks/track_plan.h"

namespace smpsforge {

// The encoder's rules of what a track can hold, asked on their own: the
// encoder keeps to them, and a report can say in advance where it would not.
//
// Whether an XM note (1 = C-0, not the key-off) has an FM or PSG note byte:
// the note alone decides.
constexpr bool hasMelodicNoteByte(std::uint8_t note) {
    return note >= 1 && note <= highestMelodicNote;
}
// Whether the DAC channel takes an event of this note, rest or sample byte
// lasting `length` rows: a rest of any length, a sample, which cannot be
// held, only when shorter than refusedDacNoteLength.
constexpr bool fitsDacLength(std::uint8_t value, std::int32_t length) {
    return value == track_byte::rest || length < refusedDacNoteLength;
}
// The refusal of a DAC note that does not fit.
inline constexpr std::string_view longDacNoteRefusal =
    "There is a note longer than 127 on the DAC channel.";

// How the encoder writes lengths: the longest length byte its song's tempo
// divider allows, and whether a DAC note too long for the DAC is refused (the
// converter) or written as the sample followed by rests (the tracker route,
// whose lengths are driver ticks rather than rows).
struct EncoderOptions {
    std::int32_t longestLength = longestLengthByte;
    bool refusesLongDacNotes = true;
};

// Turns the events of one channel into SMPS track bytes. Its running state
// keeps a note, a length, a voice or a panning that the sound driver already
// holds from being written again. Every operation returns the bytes to
// append at once to the track being written; nothing is buffered.
//
// The maps and the DAC layout are read from the conversion state, which must
// outlive the encoder.
class TrackEncoder {
public:
    explicit TrackEncoder(const ConversionState& state, EncoderOptions options = {})
        : state_(state), options_(options) {}

    void reset();

    // F3h E7h (noise mode) on the noise channel; nothing on the others.
    Bytes startCommands(ChannelRole role) const;
    // A rest of `rows` rows (at least 1) in pieces of the longest length
    // byte; the running state does not change.
    Bytes leadingRest(std::int32_t rows) const;
    // A pan command when the cell moves the panning.
    Bytes panCommand(const Cell& cell);
    // The pan command back to centre when the panning in force is not.
    Bytes panToCentre();
    // A voice command when the instrument's voice differs from the last one.
    Bytes voiceCommand(ChannelRole role, std::uint8_t instrument);
    // The note, rest or sample byte of a cell whose note byte is not 0.
    std::uint8_t noteValue(ChannelRole role, const Cell& cell) const;
    // The bytes of one note, rest or sample event of `length` rows.
    Bytes noteEvent(std::uint8_t value, std::int32_t length, ChannelRole role);
    // E7h: the event that follows makes no new attack (a note then changes
    // its pitch without one).
    Bytes holdCommand() const { return {track_byte::hold}; }
    // Whatever the track sounds (a note, or a rest) goes on for `length`
    // more, without a new attack: E7h and a length alone, in pieces of the
    // longest length. Afterwards neither the note nor the length can be
    // relied on.
    Bytes heldLength(std::int32_t length);
    // E6h (FM) or ECh (PSG and noise) changing the track's volume by `steps`
    // (more is quieter), -128..127; nothing for 0 or on the DAC.
    Bytes volumeChange(ChannelRole role, int steps) const;
    Bytes stopCommand() const;
    // The jump written at byte `jumpOffset` of the track body back to byte
    // `loopStartOffset`.
    Bytes jumpCommand(std::int64_t loopStartOffset, std::int64_t jumpOffset) const;

private:
    Bytes shortEvent(std::uint8_t value, std::uint8_t length);
    Bytes longEvent(std::uint8_t value, std::int32_t length);
    Bytes lengthPieces(std::int32_t length, bool held) const;
    Bytes longDacNote(std::uint8_t value, std::int32_t length);
    std::uint8_t dacSample(const Cell& cell) const;

    const ConversionState& state_;
    EncoderOptions options_;

    std::int16_t lastInstrument_ = 0;  // 0: none since the reset
    std::int16_t lastNote_ = 0;        // 0: not to be relied on
    std::int16_t lastDuration_ = 0;    // 0: not to be relied on
    std::int32_t pan_ = 0;             // 0 centre, -1 left, 1 right
};

// Encodes the steps of one track as they are planned, through an encoder
// reset at the start, and hands its bytes on in pieces of bounded size: a
// track of any length takes the same memory.
class TrackWriter {
public:
    using Output = std::function<void(std::span<const std::uint8_t>)>;
    static constexpr std::size_t writeLimit = 64 * 1024;

    TrackWriter(ChannelRole role, TrackEncoder& encoder, Output output);
    void add(const TrackStep& step);
    // Ends the track and hands on what is left.
    void finish();

private:
    void put(const Bytes& bytes);
    void flush();

    ChannelRole role_;
    TrackEncoder& encoder_;
    Output output_;
    Bytes pending_;
    std::uint64_t written_ = 0;          // the bytes of the track so far
    std::uint64_t loopStartOffset_ = 0;
    std::optional<TrackStep::Kind> lastKind_;
};

// The bytes of a plan held whole, through an encoder reset just before.
Bytes encodeTrack(const TrackPlan& plan, ChannelRole role, TrackEncoder& encoder);

}  // namespace smpsforge
