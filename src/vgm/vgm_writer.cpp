#include "vgm/vgm_writer.h"

#include <algorithm>
#include <array>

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

namespace header {
inline constexpr std::size_t size = 0x40;
inline constexpr std::size_t eofOffset = 0x04;
inline constexpr std::size_t version = 0x08;
inline constexpr std::size_t snClock = 0x0C;
inline constexpr std::size_t gd3Offset = 0x14;
inline constexpr std::size_t totalSamples = 0x18;
inline constexpr std::size_t loopOffset = 0x1C;
inline constexpr std::size_t loopSamples = 0x20;
inline constexpr std::size_t rate = 0x24;
inline constexpr std::size_t snFeedback = 0x28;
inline constexpr std::size_t snShiftWidth = 0x2A;
inline constexpr std::size_t ymClock = 0x2C;
inline constexpr std::size_t dataOffset = 0x34;
}  // namespace header

constexpr std::uint32_t version150 = 0x150;
constexpr std::uint16_t segaPsgFeedback = 0x0009;
constexpr std::uint8_t segaPsgShiftWidth = 16;
constexpr std::uint8_t ym2612PcmBlock = 0x00;
constexpr std::uint8_t dacEnableRegister = 0x2B;
constexpr std::uint8_t dacEnabled = 0x80;
constexpr std::uint32_t longestWait = 0xFFFF;
constexpr std::uint32_t longestDacWait = 15;
constexpr std::uint32_t gd3Version = 0x100;
constexpr int gd3Fields = 11;

class LittleEndianBytes {
public:
    void byte(std::uint8_t value) { bytes_.push_back(value); }
    void le16(std::uint16_t value) {
        byte(static_cast<std::uint8_t>(value & 0xFF));
        byte(static_cast<std::uint8_t>(value >> 8));
    }
    void le32(std::uint32_t value) {
        le16(static_cast<std::uint16_t>(value & 0xFFFF));
        le16(static_cast<std::uint16_t>(value >> 16));
    }
    void append(const std::vector<std::uint8_t>& more) { bytes_.insert(bytes_.end(), more.begin(), more.end()); }
    void put32(std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes_.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
    }
    void put16(std::size_t at, std::uint16_t value) {
        bytes_.at(at) = static_cast<std::uint8_t>(value & 0xFF);
        bytes_.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
    }
    void put8(std::size_t at, std::uint8_t value) { bytes_.at(at) = value; }
    std::size_t size() const { return bytes_.size(); }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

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
void appendUtf16(LittleEndianBytes& out, const std::string& text) {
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
    CommandWriter(LittleEndianBytes& out, const SampleBank& bank) : out_(out), bank_(bank) {}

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
            if (!playing_) {
                wait(target - now_);
                continue;
            }
            const std::uint64_t due = byteTime(next_);
            if (due > now_) {
                wait(std::min(due, target) - now_);
                continue;
            }
            const std::uint64_t following = next_ + 1 < bank_.lengths[sample_] ? byteTime(next_ + 1) : target;
            const auto gap = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(std::min(following, target) - now_, longestDacWait));
            out_.byte(static_cast<std::uint8_t>(command::dacWrite | gap));
            now_ += gap;
            if (++next_ == bank_.lengths[sample_]) playing_ = false;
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
        cyclesPerByte_ = sound_driver::dacCyclesPerByte(pitch);
        start_ = now_;
        next_ = 0;
        playing_ = true;
        seek(bank_.offsets[sample]);
        ym(command::ymPort0, dacEnableRegister, dacEnabled);
    }

    // Byte k of the playing sample: the Z80 writes 2 * 3579545 / cycles
    // bytes a second.
    std::uint64_t byteTime(std::uint64_t k) const {
        return start_ + k * sampleRate * cyclesPerByte_ / (2ULL * sound_driver::z80Clock);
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

    LittleEndianBytes& out_;
    const SampleBank& bank_;
    std::uint64_t now_ = 0;
    bool playing_ = false;
    std::uint8_t sample_ = 0;
    std::uint32_t cyclesPerByte_ = 0;
    std::uint64_t start_ = 0;
    std::uint32_t next_ = 0;
};

void writeHeader(LittleEndianBytes& out) {
    for (std::size_t i = 0; i < header::size; ++i) out.byte(0);
    const char magic[] = "Vgm ";
    for (std::size_t i = 0; i < 4; ++i) out.put8(i, static_cast<std::uint8_t>(magic[i]));
    out.put32(header::version, version150);
    out.put32(header::snClock, sn76489Clock);
    out.put32(header::rate, sound_driver::framesPerSecond);
    out.put16(header::snFeedback, segaPsgFeedback);
    out.put8(header::snShiftWidth, segaPsgShiftWidth);
    out.put32(header::ymClock, ym2612Clock);
    out.put32(header::dataOffset, static_cast<std::uint32_t>(header::size - header::dataOffset));
}

void writeDataBlock(LittleEndianBytes& out, const SampleBank& bank) {
    if (bank.bytes.empty()) return;
    out.byte(command::dataBlock);
    out.byte(command::end);  // the block's compatibility byte
    out.byte(ym2612PcmBlock);
    out.le32(static_cast<std::uint32_t>(bank.bytes.size()));
    out.append(bank.bytes);
}

void writeGd3(LittleEndianBytes& out, const VgmTags& tags) {
    LittleEndianBytes text;
    const std::array<std::string, gd3Fields> fields = {
        tags.title, "", "", "", "Sega Mega Drive / Genesis", "", "", "", "", tags.converter, tags.notes};
    for (const std::string& field : fields) appendUtf16(text, field);
    const std::vector<std::uint8_t> strings = text.take();
    for (const char c : {'G', 'd', '3', ' '}) out.byte(static_cast<std::uint8_t>(c));
    out.le32(gd3Version);
    out.le32(static_cast<std::uint32_t>(strings.size()));
    out.append(strings);
}

}  // namespace

std::vector<std::uint8_t> writeVgm(const sound_driver::Playback& playback,
                                   const sound_driver::DriverData& data, const VgmTags& tags) {
    LittleEndianBytes out;
    writeHeader(out);
    const SampleBank bank(data);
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
    out.put32(header::eofOffset, static_cast<std::uint32_t>(out.size() - header::eofOffset));
    out.put32(header::gd3Offset, static_cast<std::uint32_t>(gd3At - header::gd3Offset));
    out.put32(header::totalSamples, static_cast<std::uint32_t>(total));
    if (playback.loopFrame) {
        out.put32(header::loopOffset, static_cast<std::uint32_t>(loopOffset - header::loopOffset));
        out.put32(header::loopSamples, static_cast<std::uint32_t>(total - loopTime));
    }
    return out.take();
}

}  // namespace smpsforge::vgm
