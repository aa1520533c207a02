#include "xm/xm_instruments.h"

#include <algorithm>
#include <optional>

#include "core/byte_reader.h"

namespace smpsforge::xm {
namespace {

// FastTracker 2's own limits on what a header may say, applied as it loads
// a module (malformed values are clamped, not refused).
constexpr int highestPointIndex = maxEnvelopePoints - 1;
constexpr std::uint16_t latestEnvelopeTick = 32767;
constexpr int lowestRelativeNote = -48;
constexpr int highestRelativeNote = 71;
constexpr std::uint8_t deepestVibrato = 0x0F;
constexpr std::uint8_t fastestVibrato = 0x3F;
constexpr std::uint8_t lastVibratoType = 3;

std::uint8_t clampedTo(std::uint8_t value, int highest) {
    return static_cast<std::uint8_t>(std::min<int>(value, highest));
}

Envelope volumeEnvelope(const ByteReader& header) {
    namespace field = instrument_header;
    Envelope envelope;
    envelope.pointCount = clampedTo(header.byteAt(field::volumePointCount), maxEnvelopePoints);
    envelope.sustainPoint = clampedTo(header.byteAt(field::volumeSustainPoint), highestPointIndex);
    envelope.loopStart = clampedTo(header.byteAt(field::volumeLoopStart), highestPointIndex);
    envelope.loopEnd = clampedTo(header.byteAt(field::volumeLoopEnd), highestPointIndex);
    const std::uint8_t type = header.byteAt(field::volumeEnvelopeType);
    envelope.on = (type & envelopeOn) != 0 && envelope.pointCount > 0;
    envelope.sustains = (type & envelopeSustains) != 0;
    envelope.loops = (type & envelopeLoops) != 0;
    for (int point = 0; point < maxEnvelopePoints; ++point) {
        const std::size_t at =
            field::volumeEnvelopePoints + static_cast<std::size_t>(point) * envelopePointLength;
        const auto tick = static_cast<std::uint16_t>(header.le16At(at));
        const auto value = static_cast<std::uint16_t>(header.le16At(at + 2));
        envelope.points[static_cast<std::size_t>(point)] =
            EnvelopePoint{std::min(tick, latestEnvelopeTick),
                          static_cast<std::uint8_t>(std::min<int>(value, maxVolume))};
    }
    return envelope;
}

AutoVibrato autoVibrato(const ByteReader& header) {
    namespace field = instrument_header;
    AutoVibrato vibrato;
    vibrato.type = header.byteAt(field::vibratoType);
    if (vibrato.type > lastVibratoType) vibrato.type = 0;
    vibrato.sweep = header.byteAt(field::vibratoSweep);
    vibrato.depth = clampedTo(header.byteAt(field::vibratoDepth), deepestVibrato);
    vibrato.rate = clampedTo(header.byteAt(field::vibratoRate), fastestVibrato);
    return vibrato;
}

Sample sampleFrom(const ByteReader& header) {
    namespace field = sample_header;
    Sample sample;
    sample.length = static_cast<std::uint32_t>(header.le32At(field::length));
    sample.loopStart = static_cast<std::uint32_t>(header.le32At(field::loopStart));
    sample.loopLength = static_cast<std::uint32_t>(header.le32At(field::loopLength));
    sample.volume = clampedTo(header.byteAt(field::volume), maxVolume);
    sample.finetune = static_cast<std::int8_t>(header.byteAt(field::finetune));
    sample.relativeNote = static_cast<std::int8_t>(
        std::clamp<int>(static_cast<std::int8_t>(header.byteAt(field::relativeNote)),
                        lowestRelativeNote, highestRelativeNote));
    sample.panning = header.byteAt(field::panning);
    const std::uint8_t type = header.byteAt(field::type);
    switch (type & sampleLoopMask) {
        case sampleLoopsForward: sample.loop = SampleLoop::forward; break;
        case sampleLoopsPingPong: sample.loop = SampleLoop::pingPong; break;
        default: sample.loop = SampleLoop::none; break;
    }
    sample.sixteenBit = (type & sampleIsSixteenBit) != 0;
    sample.adpcm = header.byteAt(field::packing) == adpcmPacked &&
                   (type & (sampleIsSixteenBit | sampleIsStereo)) == 0;
    return sample;
}

// The header's fields, as much of them as it holds and at most the longest
// header FastTracker 2 reads, the rest as 0.
Bytes headerFields(const ModuleBytes& module, std::uint64_t at, std::uint32_t size) {
    Bytes fields = module.readAt(at, std::min<std::size_t>(size, instrument_header::longest));
    fields.resize(instrument_header::longest, 0);
    return fields;
}

struct ReadInstrument {
    Instrument instrument;
    std::uint64_t end = 0;
};

// One instrument at `at`, or nothing where the module does not hold all of
// its headers. Samples' data that runs past the end is cut there, as a
// player loads it.
std::optional<ReadInstrument> readInstrument(const ModuleBytes& module, std::uint64_t at,
                                             SampleDataPlace dataPlace) {
    if (!module.holds(at, instrument_header::sizeFieldLength)) return std::nullopt;
    const Bytes sizeBytes = module.readAt(at, instrument_header::sizeFieldLength);
    const auto size =
        static_cast<std::uint32_t>(ByteReader(sizeBytes).le32At(instrument_header::sizeField));
    if (size < instrument_header::sizeFieldLength || !module.holds(at, size)) return std::nullopt;

    const Bytes fields = headerFields(module, at, size);
    const ByteReader header(fields);
    const int sampleCount =
        static_cast<std::uint16_t>(header.le16At(instrument_header::sampleCount));
    const std::uint64_t sampleHeaders = at + size;
    const std::uint64_t sampleHeadersLength =
        static_cast<std::uint64_t>(sampleCount) * sample_header::size;
    if (!module.holds(sampleHeaders, sampleHeadersLength)) return std::nullopt;

    ReadInstrument read;
    Instrument& instrument = read.instrument;
    if (sampleCount > 0) {
        for (std::size_t note = 0; note < instrument.noteSamples.size(); ++note) {
            instrument.noteSamples[note] = clampedTo(
                header.byteAt(instrument_header::noteSamples + note), maxSamplesPerInstrument - 1);
        }
        instrument.volumeEnvelope = volumeEnvelope(header);
        instrument.vibrato = autoVibrato(header);
        instrument.fadeout = static_cast<std::uint16_t>(header.le16At(instrument_header::fadeout));
    }
    const Bytes headers =
        module.readAt(sampleHeaders, static_cast<std::size_t>(sampleHeadersLength));
    std::uint64_t dataLength = 0;
    for (int index = 0; index < sampleCount; ++index) {
        const ByteReader sampleHeader(std::span<const std::uint8_t>(headers).subspan(
            static_cast<std::size_t>(index) * sample_header::size, sample_header::size));
        const Sample sample = sampleFrom(sampleHeader);
        dataLength += sample.dataLength();
        if (index < maxSamplesPerInstrument) instrument.samples.push_back(sample);
    }
    read.end = sampleHeaders + sampleHeadersLength;
    if (dataPlace == SampleDataPlace::afterEachInstrument) {
        read.end = module.holds(read.end, dataLength) ? read.end + dataLength : module.length();
    }
    return read;
}

}  // namespace

const Sample* Instrument::sampleForNote(int note) const {
    if (note < 1 || note > noteCount) return nullptr;
    const std::size_t slot = noteSamples[static_cast<std::size_t>(note - 1)];
    return slot < samples.size() ? &samples[slot] : nullptr;
}

InstrumentSection readInstruments(const ModuleBytes& module, std::uint64_t start, int count,
                                  SampleDataPlace dataPlace) {
    InstrumentSection section;
    section.end = start;
    const int wanted = std::clamp(count, 0, maxInstruments);
    for (int number = 1; number <= wanted; ++number) {
        std::optional<ReadInstrument> read = readInstrument(module, section.end, dataPlace);
        if (!read) {
            section.whole = false;
            break;
        }
        section.instruments.push_back(std::move(read->instrument));
        section.end = read->end;
    }
    return section;
}

}  // namespace smpsforge::xm
