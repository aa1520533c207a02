#include "vgm/vgm_writer.h"

#include <algorithm>
#include <array>

#include "core/byte_writer.h"
#include "sound_driver/driver_tables.h"

namespace smpsforge::vgm {
namespace {

using sound_driver::ChipWrite;
using sound_driver::Target;

namespace command {
inline constexpr std::uint8_t psgWrite = 0x50;
inline constexpr std::uint8_t ymPort0 = 0x52;
inline constexpr std::uint8_t ymPort1 = 0x53;
inline constexpr std::uint8_t wait = 0x61;
inline constexpr std::uint8_t waitFrame = 0x62;
inline constexpr std::uint8_t end = 0x66;
inline constexpr std::uint8_t dataBlock = 0x67;
inline constexpr std::uint8_t shortWait = 0x70;  // 70h + n - 1 waits n (1..16)
inline constexpr std::uint8_t dacWrite = 0x80;   // 80h + n writes a bank byte, then waits n
inline constexpr std::uint8_t seek = 0xE0;
}  // namespace command

// Header fields that are filled in last, by their offsets.
namespace header {
inline constexpr std::size_t size = 0x40;
inline constexpr std::size_t eofOffset = 0x04;
inline constexpr std::size_t gd3Offset = 0x14;
inline constexpr std::size_t totalSamples = 0x18;
inline constexpr std::size_t loopOffset = 0x1C;
inline constexpr std::size_t loopSamples = 0x20;
inline constexpr std::size_t dataOffset = 0x34;
}  // namespace header

constexpr std::uint32_t version150 = 0x150;
constexpr std::uint16_t segaPsgFeedback = 0x0009;
constexpr std::uint8_t segaPsgShiftWidth = 16;
constexpr std::uint8_t ym2612PcmBlock = 0x00;
constexpr std::uint32_t longestWait = 0xFFFF;
constexpr std::uint32_t longestDacWait = 15;
constexpr std::uint32_t gd3Version = 0x100;
constexpr int gd3Fields = 11;

constexpr std::uint32_t replacementCharacter = 0xFFFD;

// The code point that starts at text[i], and i moved past it; a byte that
// starts no UTF-8 sequence is one replacement character.
std::uint32_t nextCodePoint(const std::string& text, std::size_t& i) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    const int extra = (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
    if (extra < 0 || text.size() - i <= static_cast<std::size_t>(extra)) {
        ++i;
        return replacementCharacter;
    }
    std::uint32_t point = lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const auto next = static_cast<std::uint8_t>(text[i + static_cast<std::size_t>(k)]);
        if ((next & 0xC0) != 0x80) {
            ++i;
            return replacementCharacter;
        }
        point = point << 6 | (next & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    return point;
}

// UTF-8 text as null-terminated UTF-16LE, as GD3 fields are stored.
void appendUtf16(ByteWriter& out, const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t point = nextCodePoint(text, i);
        if (point >= 0x10000) {
            point -= 0x10000;
            out.le16(static_cast<std::uint16_t>(0xD800 | point >> 10));
            out.le16(static_cast<std::uint16_t>(0xDC00 | (point & 0x3FF)));
        } else {
            out.le16(static_cast<std::uint16_t>(point));
        }
    }
    out.le16(0);
}

// The DAC samples one after the other, as the data block holds them.
struct SampleBank {
    std::vector<std::uint8_t> bytes;
    std::array<std::uint32_t, sound_driver::dacSampleCount> offsets{};
    std::array<std::uint32_t, sound_driver::dacSampleCount> lengths{};

    explicit SampleBank(const sound_driver::DriverData& data) {
        for (std::size_t s = 0; s < data.samples.size(); ++s) {
            offsets[s] = static_cast<std::uint32_t>(bytes.size());
            lengths[s] = static_cast<std::uint32_t>(data.samples[s].size());
            bytes.insert(bytes.end(), data.samples[s].begin(), data.samples[s].end());
        }
    }
};

// Lays out the commands in time: `now` is the sample the next command
// happens at.
class CommandWriter {
public:
    CommandWriter(ByteWriter& out, const SampleBank& bank) : out_(out), bank_(bank) {}

    void chipWrite(const ChipWrite& write) {
        switch (write.target) {
            case Target::ymPort0: ym(command::ymPort0, write.reg, write.value); break;
            case Target::ymPort1: ym(command::ymPort1, write.reg, write.value); break;
            case Target::psg:
                out_.byte(command::psgWrite);
                out_.byte(write.value);
                break;
            case Target::dacStart: startSample(write.reg, write.value); break;
        }
    }

    // The loop point. A sample that plays across it needs its place in the
    // bank again, for the player comes back here from the file's end.
    std::size_t markLoop() {
        const std::size_t offset = out_.size();
        if (playing_) seek(bank_.offsets[sample_] + next_);
        return offset;
    }

    // Plays the DAC on up to `target` and waits there.
    void advanceTo(std::uint64_t target) {
        while (now_ < target) {
            if (playing_ && nextTime_ == now_) {
                writeDacBytes(target);
            } else {
                wait((playing_ ? std::min(nextTime_, target) : target) - now_);
            }
        }
    }

    std::uint64_t now() const { return now_; }

private:
    void ym(std::uint8_t port, std::uint8_t reg, std::uint8_t value) {
        out_.byte(port);
        out_.byte(reg);
        out_.byte(value);
    }

    void seek(std::uint32_t offset) {
        out_.byte(command::seek);
        out_.le32(offset);
    }

    // A new trigger cuts the sample that plays; "no sample" only cuts it.
    void startSample(std::uint8_t sample, std::uint8_t pitch) {
        playing_ = false;
        if (sample >= sound_driver::dacSampleCount || bank_.lengths[sample] == 0) return;
        sample_ = sample;
        length_ = bank_.lengths[sample];
        const std::uint64_t numerator = std::uint64_t{sampleRate} * sound_driver::dacCyclesPerByte(pitch);
        timeStep_ = numerator / z80BytesDenominator;
        remainderStep_ = numerator % z80BytesDenominator;
        remainder_ = 0;
        next_ = 0;
        nextTime_ = now_;
        playing_ = true;
        seek(bank_.offsets[sample]);
        ym(command::ymPort0, sound_driver::dacEnableRegister, sound_driver::dacEnabled);
    }

    // The DAC bytes due from now on, each written with the wait to the next
    // one, until one is due later than 15 samples on, the sample ends or the
    // target comes.
    void writeDacBytes(std::uint64_t target) {
        for (;;) {
            const bool last = next_ + 1 == length_;
            const std::uint64_t following = last ? target : stepByteTime();
            const auto gap = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(std::min(following, target) - now_, longestDacWait));
            out_.byte(static_cast<std::uint8_t>(command::dacWrite | gap));
            now_ += gap;
            ++next_;
            if (last) {
                playing_ = false;
                return;
            }
            nextTime_ = following;
            if (nextTime_ != now_ || now_ >= target) return;
        }
    }

    // The Z80 writes 2 * 3579545 / cycles bytes a second: byte k is due at
    // start + floor(k * 44100 * cycles / (2 * 3579545)), stepped here from
    // byte k to k + 1 without a division.
    std::uint64_t stepByteTime() {
        nextTime_ += timeStep_;
        remainder_ += remainderStep_;
        if (remainder_ >= z80BytesDenominator) {
            remainder_ -= z80BytesDenominator;
            ++nextTime_;
        }
        return nextTime_;
    }

    void wait(std::uint64_t samples) {
        now_ += samples;
        while (samples > 0) {
            if (samples == samplesPerFrame) {
                out_.byte(command::waitFrame);
                return;
            }
            if (samples <= 16) {
                out_.byte(static_cast<std::uint8_t>(command::shortWait + samples - 1));
                return;
            }
            const auto part = static_cast<std::uint16_t>(std::min<std::uint64_t>(samples, longestWait));
            out_.byte(command::wait);
            out_.le16(part);
            samples -= part;
        }
    }

    static constexpr std::uint64_t z80BytesDenominator = 2ULL * sound_driver::z80Clock;

    ByteWriter& out_;
    const SampleBank& bank_;
    std::uint64_t now_ = 0;
    bool playing_ = false;
    std::uint8_t sample_ = 0;
    std::uint32_t length_ = 0;      // of the playing sample
    std::uint32_t next_ = 0;        // its next byte
    std::uint64_t nextTime_ = 0;    // and when that is due
    std::uint64_t timeStep_ = 0;    // samples from one byte to the next, whole
    std::uint64_t remainderStep_ = 0;  // and the fraction, over z80BytesDenominator
    std::uint64_t remainder_ = 0;
};

// The header, its fields in file order; the offsets and lengths are filled
// in once the rest is written.
void writeHeader(ByteWriter& out) {
    for (const char c : {'V', 'g', 'm', ' '}) out.byte(static_cast<std::uint8_t>(c));
    out.le32(0);  // EOF offset
    out.le32(version150);
    out.le32(sn76489Clock);
    out.le32(0);  // no YM2413
    out.le32(0);  // GD3 offset
    out.le32(0);  // total samples
    out.le32(0);  // loop offset
    out.le32(0);  // loop samples
    out.le32(sound_driver::framesPerSecond);
    out.le16(segaPsgFeedback);
    out.byte(segaPsgShiftWidth);
    out.byte(0);  // SN flags, from version 1.51
    out.le32(ym2612Clock);
    out.le32(0);  // no YM2151
    out.le32(static_cast<std::uint32_t>(header::size - header::dataOffset));
    out.le32(0);
    out.le32(0);
}
void writeDataBlock(ByteWriter& out, const SampleBank& bank) {
    if (bank.bytes.empty()) return;
    out.byte(command::dataBlock);
    out.byte(command::end);  // the block's compatibility byte
    out.byte(ym2612PcmBlock);
    out.le32(static_cast<std::uint32_t>(bank.bytes.size()));
    out.bytes(bank.bytes);
}

void writeGd3(ByteWriter& out, const VgmTags& tags) {
    ByteWriter text;
    const std::array<std::string, gd3Fields> fields = {
        tags.title, "", "", "", "Sega Mega Drive / Genesis", "", "", "", "", tags.converter, tags.notes};
    for (const std::string& field : fields) appendUtf16(text, field);
    const std::vector<std::uint8_t> strings = text.take();
    for (const char c : {'G', 'd', '3', ' '}) out.byte(static_cast<std::uint8_t>(c));
    out.le32(gd3Version);
    out.le32(static_cast<std::uint32_t>(strings.size()));
    out.bytes(strings);
}

}  // namespace

std::vector<std::uint8_t> writeVgm(const sound_driver::Playback& playback,
                                   const sound_driver::DriverData& data, const VgmTags& tags) {
    const SampleBank bank(data);
    // Room for every write and for DAC bytes at the fastest rate (pitch 1)
    // all along, so that the bytes are never moved as they grow.
    constexpr std::size_t fastestDacBytesPerFrame =
        std::uint64_t{samplesPerFrame} * 2 * sound_driver::z80Clock / (sampleRate * sound_driver::dacCyclesPerByte(1)) + 1;
    ByteWriter out;
    out.reserve(header::size + bank.bytes.size() + 3 * playback.writes.size() +
                playback.frameCount() * fastestDacBytesPerFrame);
    writeHeader(out);
    CommandWriter commands(out, bank);
    // The driver never sets the LFO or the FM3 mode; start both from off.
    commands.chipWrite({Target::ymPort0, 0x22, 0x00});
    commands.chipWrite({Target::ymPort0, 0x27, 0x00});
    writeDataBlock(out, bank);

    std::size_t loopOffset = 0;
    std::uint64_t loopTime = 0;
    for (std::size_t k = 0; k < playback.frameCount(); ++k) {
        const auto writes = playback.frame(k);
        // The load writes are not played again on a loop to frame 0.
        const std::size_t loopMarkAt = k == 0 ? playback.loadWriteCount : 0;
        for (std::size_t w = 0; w <= writes.size(); ++w) {
            if (playback.loopFrame == k && w == loopMarkAt) {
                loopOffset = commands.markLoop();
                loopTime = commands.now();
            }
            if (w < writes.size()) commands.chipWrite(writes[w]);
        }
        commands.advanceTo(static_cast<std::uint64_t>(k + 1) * samplesPerFrame);
    }
    out.byte(command::end);
    const std::size_t gd3At = out.size();
    writeGd3(out, tags);

    const std::uint64_t total = commands.now();
    out.le32At(header::eofOffset, static_cast<std::uint32_t>(out.size() - header::eofOffset));
    out.le32At(header::gd3Offset, static_cast<std::uint32_t>(gd3At - header::gd3Offset));
    out.le32At(header::totalSamples, static_cast<std::uint32_t>(total));
    if (playback.loopFrame) {
        out.le32At(header::loopOffset, static_cast<std::uint32_t>(loopOffset - header::loopOffset));
        out.le32At(header::loopSamples, static_cast<std::uint32_t>(total - loopTime));
    }
    return out.take();
}

}  // namespace smpsforge::vgm
