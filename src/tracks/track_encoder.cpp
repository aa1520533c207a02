#include "tracks/track_encoder.h"

#include <cstdint>

#include "core/failure.h"
#include "tracks/track_bytes.h"

namespace smpsforge {
namespace {

constexpr std::int32_t panCentre = 0;
constexpr std::int32_t panLeft = -1;
constexpr std::int32_t panRight = 1;

void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

[[noreturn]] void noByteForm(const char* what) {
    throw Failure(error_code::illegalFunctionCall, what);
}

// The command and the map that set an instrument's voice on a role; the DAC
// channel has none.
struct VoiceSetting {
    std::uint8_t command = 0;
    const ByteMap* map = nullptr;
};

VoiceSetting voiceSettingFor(ChannelRole role, const ConversionState& state) {
    switch (role) {
        case ChannelRole::fm: return {track_byte::setFmVoice, &state.instrumentVoiceMap};
        case ChannelRole::psg: return {track_byte::setPsgVoice, &state.psgVoiceMap};
        case ChannelRole::noise: return {track_byte::setPsgVoice, &state.hiHatMap};
        case ChannelRole::dac:
        case ChannelRole::unused: break;
    }
    return {};
}

std::uint8_t melodicNote(std::uint8_t note) {
    // Note bytes from E0h up would be read as commands by the sound driver.
    if (!hasMelodicNoteByte(note)) noByteForm("a note with no byte form");
    return static_cast<std::uint8_t>(note + track_byte::rest);
}

}  // namespace

void TrackEncoder::reset() {
    lastInstrument_ = 0;
    lastNote_ = 0;
    lastDuration_ = 0;
    pan_ = panCentre;
}

Bytes TrackEncoder::startCommands(ChannelRole role) const {
    if (role != ChannelRole::noise) return {};
    return {track_byte::noiseMode, track_byte::noiseModeValue};
}

Bytes TrackEncoder::leadingRest(std::int32_t rows) const {
    if (rows < 1) noByteForm("a rest of no rows");
    const std::int32_t longest = options_.longestLength;
    Bytes bytes{track_byte::rest};
    bytes.insert(bytes.end(), static_cast<std::size_t>(rows / longest),
                 static_cast<std::uint8_t>(longest));
    if (rows % longest != 0) bytes.push_back(static_cast<std::uint8_t>(rows % longest));
    return bytes;
}

Bytes TrackEncoder::panCommand(const Cell& cell) {
    const bool hasNote = cell.note != 0;
    if (cell.effect == panningEffect && hasNote) {
        const std::int32_t wanted = cell.parameter < 0x80 ? panLeft : panRight;
        if (pan_ == wanted) return {};
        pan_ = wanted;
        return {track_byte::pan, wanted == panLeft ? track_byte::panLeft : track_byte::panRight};
    }
    // A note without the effect brings the channel back to centre; a key-off
    // leaves the panning alone.
    if (hasNote && cell.note != keyOffNote && pan_ != panCentre) {
        pan_ = panCentre;
        return {track_byte::pan, track_byte::panCentre};
    }
    return {};
}

Bytes TrackEncoder::panToCentre() {
    if (pan_ == panCentre) return {};
    pan_ = panCentre;
    return {track_byte::pan, track_byte::panCentre};
}

Bytes TrackEncoder::voiceCommand(ChannelRole role, std::uint8_t instrument) {
    if (instrument == 0 || instrument == lastInstrument_) return {};
    Bytes bytes;
    const VoiceSetting setting = voiceSettingFor(role, state_);
    if (setting.map != nullptr) {
        const std::uint8_t voice = setting.map->at(instrument);
        // Instruments that share a voice need no new command between them.
        if (lastInstrument_ == 0 || voice != setting.map->at(lastInstrument_)) {
            bytes = {setting.command, voice};
        }
    }
    lastInstrument_ = instrument;
    return bytes;
}

std::uint8_t TrackEncoder::noteValue(ChannelRole role, const Cell& cell) const {
    if (cell.note == keyOffNote) return track_byte::rest;
    switch (role) {
        case ChannelRole::noise: return track_byte::noiseNote;
        case ChannelRole::dac: return dacSample(cell);
        case ChannelRole::fm:
        case ChannelRole::psg: return melodicNote(cell.note);
        case ChannelRole::unused: break;
    }
    noByteForm("a note on a channel without a role");
}

std::uint8_t TrackEncoder::dacSample(const Cell& cell) const {
    const int position = state_.dacLayout == DacLayout::byNote ? cell.note : cell.instrument;
    if (!state_.dacSampleMap.holds(position)) noByteForm("a DAC note without a sample");
    return state_.dacSampleMap.at(position);
}

Bytes TrackEncoder::noteEvent(std::uint8_t value, std::int32_t length, ChannelRole role) {
    if (length < 1) noByteForm("an event of no rows");
    if (length <= options_.longestLength) {
        return shortEvent(value, static_cast<std::uint8_t>(length));
    }
    if (role == ChannelRole::dac && value != track_byte::rest) return longDacNote(value, length);
    return longEvent(value, length);
}

// Exactly one of three forms, tried in this order: the length alone replays
// the note the driver holds, the note alone takes the length it holds, or
// both are written.
Bytes TrackEncoder::shortEvent(std::uint8_t value, std::uint8_t length) {
    if (value == lastNote_) {
        lastDuration_ = 0;
        return {length};
    }
    if (length == lastDuration_) {
        lastNote_ = 0;
        return {value};
    }
    lastNote_ = value;
    lastDuration_ = length;
    return {value, length};
}

// The event sounds for the longest length and is held for the rest. A rest
// needs no hold: a length standing alone continues it. The state is never
// used here, and afterwards only the value can be relied on.
Bytes TrackEncoder::longEvent(std::uint8_t value, std::int32_t length) {
    const std::int32_t longest = options_.longestLength;
    Bytes bytes{value, static_cast<std::uint8_t>(longest)};
    const Bytes rest = lengthPieces(length - longest, value != track_byte::rest);
    append(bytes, rest);
    lastDuration_ = 0;
    lastNote_ = value;
    return bytes;
}

// Lengths alone, each at most the longest, adding up to `length`; each
// after E7h when `held` (a rest needs no hold: a length alone continues it).
Bytes TrackEncoder::lengthPieces(std::int32_t length, bool held) const {
    const std::int32_t longest = options_.longestLength;
    Bytes bytes;
    for (std::int32_t left = length; left > 0; left -= longest) {
        if (held) bytes.push_back(track_byte::hold);
        bytes.push_back(static_cast<std::uint8_t>(left < longest ? left : longest));
    }
    return bytes;
}

Bytes TrackEncoder::heldLength(std::int32_t length) {
    if (length < 1) noByteForm("an event of no rows");
    lastNote_ = 0;
    lastDuration_ = 0;
    return lengthPieces(length, true);
}

Bytes TrackEncoder::volumeChange(ChannelRole role, int steps) const {
    if (steps < INT8_MIN || steps > INT8_MAX) noByteForm("a volume change beyond a byte");
    if (steps == 0) return {};
    const auto parameter = static_cast<std::uint8_t>(steps);
    switch (role) {
        case ChannelRole::fm: return {track_byte::fmVolume, parameter};
        case ChannelRole::psg:
        case ChannelRole::noise: return {track_byte::psgVolume, parameter};
        case ChannelRole::dac:
        case ChannelRole::unused: break;
    }
    return {};
}

// A sample cannot be held. A DAC note that outlasts the longest length byte
// is the note for that length and then a rest for the remaining rows: the
// rest does not cut the sample that is playing.
Bytes TrackEncoder::longDacNote(std::uint8_t value, std::int32_t length) {
    if (options_.refusesLongDacNotes && !fitsDacLength(value, length)) {
        throw Refusal(std::string(longDacNoteRefusal));
    }
    const std::int32_t longest = options_.longestLength;
    Bytes bytes = noteEvent(value, longest, ChannelRole::dac);
    append(bytes, noteEvent(track_byte::rest, length - longest, ChannelRole::dac));
    return bytes;
}

Bytes TrackEncoder::stopCommand() const { return {track_byte::stop}; }

// The value is the distance, as a 16-bit two's-complement number, from the
// jump's last byte back to the loop start, so the track works wherever the
// song file places it.
Bytes TrackEncoder::jumpCommand(std::int64_t loopStartOffset, std::int64_t jumpOffset) const {
    const std::int64_t value = 65534 + loopStartOffset - jumpOffset;
    if (value < 0 || value > 0xFFFF) noByteForm("a loop too long for the jump");
    return {track_byte::jump, static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value & 0xFF)};
}

TrackWriter::TrackWriter(ChannelRole role, TrackEncoder& encoder, Output output)
    : role_(role), encoder_(encoder), output_(std::move(output)) {
    encoder_.reset();
}

void TrackWriter::put(const Bytes& bytes) {
    if (pending_.size() + bytes.size() > writeLimit) flush();
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    written_ += bytes.size();
}

void TrackWriter::flush() {
    if (!pending_.empty()) output_(pending_);
    pending_.clear();
}

void TrackWriter::add(const TrackStep& each) {
    using Kind = TrackStep::Kind;
    switch (each.kind) {
        case Kind::startCommands: put(encoder_.startCommands(role_)); break;
        case Kind::leadingRest: put(encoder_.leadingRest(each.rows)); break;
        case Kind::row:
            // The commands of a row come before its note.
            put(encoder_.panCommand(each.cell));
            put(encoder_.voiceCommand(role_, each.cell.instrument));
            if (each.cell.note != 0) {
                const std::uint8_t value = encoder_.noteValue(role_, each.cell);
                put(encoder_.noteEvent(value, each.rows, role_));
            }
            break;
        case Kind::loopStart: loopStartOffset_ = written_; break;
        case Kind::stop: put(encoder_.stopCommand()); break;
        case Kind::jump:
            put(encoder_.panToCentre());
            put(encoder_.jumpCommand(static_cast<std::int64_t>(loopStartOffset_),
                                     static_cast<std::int64_t>(written_)));
            break;
    }
    lastKind_ = each.kind;
}

void TrackWriter::finish() {
    // What follows (the body after the intro, the loop start after the jump)
    // was encoded from a reset, which counts the panning as centre; the sound
    // driver keeps the panning in force, so it is put back to centre first.
    const bool ends = lastKind_ == TrackStep::Kind::stop || lastKind_ == TrackStep::Kind::jump;
    if (!ends) put(encoder_.panToCentre());
    flush();
}

Bytes encodeTrack(const TrackPlan& plan, ChannelRole role, TrackEncoder& encoder) {
    Bytes track;
    TrackWriter writer(role, encoder, [&track](std::span<const std::uint8_t> bytes) {
        track.insert(track.end(), bytes.begin(), bytes.end());
    });
    for (const TrackStep& each : plan) writer.add(each);
    writer.finish();
    return track;
}

}  // namespace smpsforge
