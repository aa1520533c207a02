/*
 * Instruments are written into module bytes in memory, some of those bytes are then changed or
 * removed, and the instrument reader is run on the result. Most tests start from one richly filled
 * instrument, so a value seen after reading can be traced to a field set there. The second of two
 * instruments often serves as a probe: its fadeout of 1200 comes out right only if the reader
 * stepped over the first one by the correct length. The cases cover plain reading, limits on field
 * values, short headers, both places for sample data, packed data and modules cut at any byte.
 */
#include "xm/xm_instruments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/xm_writer.h"

namespace smpsforge::testing {
namespace {

using xm::SampleDataPlace;

// A module's bytes and where its instruments start: after the header and
// one empty pattern of 9 bytes.
struct Written {
    Bytes bytes;
    std::size_t instruments = 0;
};

// Version 0104h has the pattern between header and instruments, so 9 more bytes are passed over.
// For another version the instruments are taken to start right at the header's end, and readAll()
// must then be given the matching data place.
Written written(const std::vector<XmInstrument>& instruments, int version = 0x0104) {
    XmModule module;
    module.formatVersion = version;
    module.patterns = {XmPattern(1)};
    module.patterns[0].noData = true;
    module.instruments = instruments;
    const std::size_t headerEnd = 60 + static_cast<std::size_t>(module.headerSize);
    return Written{module.bytes(), version == 0x0104 ? headerEnd + 9 : headerEnd};
}

xm::InstrumentSection readAll(const Written& module, int count,
                              SampleDataPlace place = SampleDataPlace::afterEachInstrument) {
    const ModuleInMemory memory(module.bytes);
    return xm::readInstruments(memory, module.instruments, count, place);
}

XmInstrument detailed() {
    XmInstrument instrument;
    instrument.name = "detailed";
    // 16 times 4 gives 64 points and volume 40; the second sample has 8 times 2 = 16 points. The
    // different lengths and volumes tell the two samples apart after reading.
    XmSample low = squareWave(16, 4, 40);
    low.finetune = -16;
    low.relativeNote = 12;
    low.panning = 64;
    low.loopStart = 16;
    low.loopLength = 32;
    low.loopType = 2;
    XmSample high = squareWave(8, 2, 64);
    high.loopType = 0;
    high.loopLength = 0;
    instrument.samples = {low, high};
    // Indexes here start at 0 while notes start at 1, so index 48 is note 49, the first note that
    // plays the second sample.
    for (std::size_t note = 48; note < 96; ++note) instrument.sampleForNote[note] = 1;
    instrument.volumeEnvelope.points = {{0, 0}, {10, 64}, {30, 20}};
    instrument.volumeEnvelope.sustainPoint = 1;
    instrument.volumeEnvelope.loopStart = 1;
    instrument.volumeEnvelope.loopEnd = 2;
    instrument.volumeEnvelope.enabled = true;
    instrument.volumeEnvelope.sustains = true;
    instrument.volumeEnvelope.loops = true;
    instrument.fadeout = 1200;
    instrument.vibratoType = 2;
    instrument.vibratoSweep = 9;
    instrument.vibratoDepth = 7;
    instrument.vibratoRate = 33;
    return instrument;
}

TEST(XmInstruments, ReadsTheInstrumentAndSampleHeaders) {
    XmInstrument empty;
    empty.name = "without samples";
    const Written module = written({detailed(), empty});
    const xm::InstrumentSection section = readAll(module, 2);
    ASSERT_EQ(section.instruments.size(), 2u);
    EXPECT_TRUE(section.whole);
    // The last instrument has no samples and nothing follows it, so the section must end at the
    // module's last byte.
    EXPECT_EQ(section.end, module.bytes.size());

    const xm::Instrument& instrument = section.instruments[0];
    ASSERT_EQ(instrument.samples.size(), 2u);
    const xm::Sample& low = instrument.samples[0];
    EXPECT_EQ(low.length, 64u);
    EXPECT_EQ(low.loopStart, 16u);
    EXPECT_EQ(low.loopLength, 32u);
    EXPECT_EQ(low.loop, xm::SampleLoop::pingPong);
    EXPECT_EQ(low.volume, 40);
    EXPECT_EQ(low.finetune, -16);
    EXPECT_EQ(low.relativeNote, 12);
    EXPECT_EQ(low.panning, 64);
    EXPECT_FALSE(low.sixteenBit);
    EXPECT_EQ(instrument.samples[1].length, 16u);
    EXPECT_EQ(instrument.samples[1].loop, xm::SampleLoop::none);
    // Notes 48 and 49 lie on either side of the split made in detailed(). Note 0 has no sample and
    // gives null.
    EXPECT_EQ(instrument.sampleForNote(48), &instrument.samples[0]);
    EXPECT_EQ(instrument.sampleForNote(49), &instrument.samples[1]);
    EXPECT_EQ(instrument.sampleForNote(0), nullptr);

    const xm::Envelope& envelope = instrument.volumeEnvelope;
    EXPECT_TRUE(envelope.on && envelope.sustains && envelope.loops);
    EXPECT_EQ(envelope.pointCount, 3);
    EXPECT_EQ(envelope.points[1].tick, 10);
    EXPECT_EQ(envelope.points[1].value, 64);
    EXPECT_EQ(envelope.points[2].tick, 30);
    EXPECT_EQ(envelope.points[2].value, 20);
    EXPECT_EQ(envelope.sustainPoint, 1);
    EXPECT_EQ(envelope.loopStart, 1);
    EXPECT_EQ(envelope.loopEnd, 2);
    EXPECT_EQ(instrument.fadeout, 1200);
    EXPECT_EQ(instrument.vibrato.type, 2);
    EXPECT_EQ(instrument.vibrato.sweep, 9);
    EXPECT_EQ(instrument.vibrato.depth, 7);
    EXPECT_EQ(instrument.vibrato.rate, 33);

    EXPECT_TRUE(section.instruments[1].samples.empty());
    EXPECT_FALSE(section.instruments[1].volumeEnvelope.on);
}

// Offsets in the first instrument's header, and in its first sample header.
constexpr std::size_t pointCountAt = xm::instrument_header::volumePointCount;
// The written headers have the full length, so the first sample header starts right after it. This
// offset does not hold for a header shortened by withHeaderOf().
constexpr std::size_t sampleHeaderAt = xm::instrument_header::longest;

// Out-of-range bytes are put straight into the written module, and the reader must bring them into
// range instead of rejecting the instrument.
TEST(XmInstruments, ClampsWhatFastTracker2Clamps) {
    Written module = written({detailed()});
    // Offsets count from the first instrument's header, and one byte is replaced, so the other
    // half of a two-byte field keeps its written value.
    const auto set = [&](std::size_t offset, std::uint8_t value) {
        module.bytes[module.instruments + offset] = value;
    };
    set(pointCountAt, 20);
    set(xm::instrument_header::volumeSustainPoint, 15);
    set(xm::instrument_header::volumeEnvelopePoints + 4 + 2, 100);   // point 1's value
    set(xm::instrument_header::volumeEnvelopePoints + 8 + 1, 0xA0);  // point 2's tick, high byte
    set(xm::instrument_header::noteSamples + 5, 20);
    set(xm::instrument_header::vibratoType, 5);
    set(xm::instrument_header::vibratoDepth, 0x20);
    set(xm::instrument_header::vibratoRate, 0x50);
    set(sampleHeaderAt + xm::sample_header::volume, 80);
    set(sampleHeaderAt + xm::sample_header::relativeNote, static_cast<std::uint8_t>(-100));
    set(sampleHeaderAt + xm::sample_header::size + xm::sample_header::relativeNote, 100);

    // A copy is needed: the section is a temporary, and a reference to its element would dangle
    // after this statement.
    const xm::Instrument instrument = readAll(module, 1).instruments.at(0);
    EXPECT_EQ(instrument.volumeEnvelope.pointCount, 12);
    // The sustain point is limited by the point count after that was cut to 12, so 15 becomes 11,
    // the last point.
    EXPECT_EQ(instrument.volumeEnvelope.sustainPoint, 11);
    EXPECT_EQ(instrument.volumeEnvelope.points[1].value, 64);
    // The low byte is still that of tick 30, 1Eh, so the stored tick is A01Eh = 40990, above the
    // limit of 32767.
    EXPECT_EQ(instrument.volumeEnvelope.points[2].tick, 32767);
    EXPECT_EQ(instrument.noteSamples[5], 15);
    // An unknown vibrato type falls back to 0, whereas depth 32 and rate 80 are cut to their
    // highest values.
    EXPECT_EQ(instrument.vibrato.type, 0);
    EXPECT_EQ(instrument.vibrato.depth, 15);
    EXPECT_EQ(instrument.vibrato.rate, 63);
    EXPECT_EQ(instrument.samples[0].volume, 64);
    // The range is not symmetric: -100 is raised to -48 and 100 lowered to 71.
    EXPECT_EQ(instrument.samples[0].relativeNote, -48);
    EXPECT_EQ(instrument.samples[1].relativeNote, 71);
}

TEST(XmInstruments, AnEnvelopeWithoutPointsIsOff) {
    XmInstrument instrument = detailed();
    // detailed() enables the envelope and that flag is left set; the empty point list is what
    // makes it read as off.
    instrument.volumeEnvelope.points.clear();
    EXPECT_FALSE(readAll(written({instrument}), 1).instruments.at(0).volumeEnvelope.on);
}

// The first instrument's header cut to `size` bytes, the rest as written.
Written withHeaderOf(std::uint32_t size) {
    Written module = written({detailed(), detailed()});
    Bytes& bytes = module.bytes;
    const auto at = static_cast<std::ptrdiff_t>(module.instruments);
    bytes.erase(bytes.begin() + at + size,
                bytes.begin() + at + static_cast<std::ptrdiff_t>(sampleHeaderAt));
    for (std::size_t byte = 0; byte < 4; ++byte) {
        // The size field must agree with the bytes removed, as the reader finds the sample headers
        // by it. It is stored low byte first: 230 becomes E6h, 0, 0, 0.
        bytes[module.instruments + byte] = static_cast<std::uint8_t>(size >> (8 * byte));
    }
    return module;
}

// The point count lies within the 230 bytes and keeps its value, while the fadeout of 1200 and the
// enabled flag are cut off and read as 0.
TEST(XmInstruments, AShorterHeaderReadsTheFieldsItLeavesOutAsZero) {
    // 230 bytes end before the envelope's type and the fadeout.
    const xm::InstrumentSection section = readAll(withHeaderOf(230), 2);
    ASSERT_EQ(section.instruments.size(), 2u);
    const xm::Instrument& shortened = section.instruments[0];
    EXPECT_EQ(shortened.volumeEnvelope.pointCount, 3);
    EXPECT_FALSE(shortened.volumeEnvelope.on);
    EXPECT_EQ(shortened.fadeout, 0);
    EXPECT_EQ(shortened.samples.size(), 2u);
    // The samples' headers follow the shorter header; the next instrument is found.
    EXPECT_EQ(shortened.samples[0].volume, 40);
    EXPECT_EQ(section.instruments[1].fadeout, 1200);
}

// One instrument's headers: 263 bytes and two sample headers.
constexpr std::size_t detailedHeaders = sampleHeaderAt + 2 * xm::sample_header::size;
// The two samples' data, one byte for each point.
constexpr std::size_t detailedData = 64 + 16;

TEST(XmInstruments, LeavesTheDataForAfterThePatternsInTheFirstVersionsLayout) {
    const Written module = written({detailed(), detailed()}, 0x0102);
    const xm::InstrumentSection section = readAll(module, 2, SampleDataPlace::afterPatterns);
    ASSERT_EQ(section.instruments.size(), 2u);
    // The second instrument is found right behind the first one's sample headers; stepping over 80
    // bytes of data that are not there would miss it.
    EXPECT_EQ(section.instruments[1].fadeout, 1200);
    // The section ends where the patterns begin.
    EXPECT_EQ(section.end, module.instruments + 2 * detailedHeaders);
}

TEST(XmInstruments, ModPlugsAdpcmDataIsSteppedOverAtItsPackedLength) {
    // The first sample (64 points) packed: a 16-byte table and 32 bytes
    // instead of 64; the second sample's 16 bytes follow as written.
    Written module = written({detailed(), detailed()});
    Bytes& bytes = module.bytes;
    bytes[module.instruments + sampleHeaderAt + xm::sample_header::packing] = xm::adpcmPacked;
    const std::size_t data = module.instruments + detailedHeaders;
    // Packed, the sample takes 16 + 64 / 2 = 48 bytes, so the 16 bytes from 48 to 64 go. Its
    // header still says 64, and a reader stepping by that would look for the second instrument 16
    // bytes too far on. The bytes left are not real packed data, which does not matter because
    // only their length is used here.
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(data + 16 + 32),
                bytes.begin() + static_cast<std::ptrdiff_t>(data + 64));
    const xm::InstrumentSection section = readAll(module, 2);
    ASSERT_EQ(section.instruments.size(), 2u);
    EXPECT_TRUE(section.instruments[0].samples[0].adpcm);
    EXPECT_EQ(section.instruments[1].fadeout, 1200);
    EXPECT_EQ(section.end, bytes.size());
}

TEST(XmInstruments, AModuleCutShortGivesTheInstrumentsReadSoFar) {
    const Written module = written({detailed(), detailed()});
    const std::size_t firstHeadersEnd = module.instruments + detailedHeaders;
    // The second instrument's headers start after the first one's data, so a cut inside that data
    // still leaves just one instrument readable.
    const std::size_t secondHeadersEnd = firstHeadersEnd + detailedData + detailedHeaders;
    for (std::size_t length = module.instruments; length < module.bytes.size(); ++length) {
        SCOPED_TRACE("cut at " + std::to_string(length));
        const Bytes cut(module.bytes.begin(),
                        module.bytes.begin() + static_cast<std::ptrdiff_t>(length));
        const ModuleInMemory memory(cut);
        const xm::InstrumentSection section = xm::readInstruments(
            memory, module.instruments, 2, SampleDataPlace::afterEachInstrument);
        // Cut inside the headers, the instruments before are given; cut
        // inside the last samples' data, every header is whole.
        const std::size_t whole = length < firstHeadersEnd ? 0 : length < secondHeadersEnd ? 1 : 2;
        EXPECT_EQ(section.instruments.size(), whole);
        // The section counts as whole once both instruments' headers are read, even if sample data
        // is missing.
        EXPECT_EQ(section.whole, whole == 2);
        // The end stays within the bytes present, even where the sample lengths point beyond the
        // cut.
        EXPECT_LE(section.end, length);
    }
}

}  // namespace
}  // namespace smpsforge::testing
