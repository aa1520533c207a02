#include "support/vgm_reader.h"

#include <stdexcept>

namespace smpsforge::testing {
namespace {

class Cursor {
public:
    explicit Cursor(const Bytes& bytes) : bytes_(bytes) {}
    std::uint8_t u8(std::size_t at) const {
        if (at >= bytes_.size()) throw std::runtime_error("read past the end at " + std::to_string(at));
        return bytes_[at];
    }
    std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(u8(at) | u8(at + 1) << 8); }
    std::uint32_t u32(std::size_t at) const {
        return static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
    }
    std::size_t size() const { return bytes_.size(); }

private:
    const Bytes& bytes_;
};

// The message is a literal: a check made for each command builds no text
// unless it fails.
void require(bool condition, const char* what) {
    if (!condition) throw std::runtime_error(what);
}

void readHeader(const Cursor& in, VgmFile& vgm) {
    require(in.size() >= 0x40, "shorter than a header");
    require(in.u32(0) == 0x206D6756, "no \"Vgm \" at the start");
    require(in.u32(0x04) == in.size() - 4, "the EOF offset does not match the file's length");
    vgm.version = in.u32(0x08);
    vgm.snClock = in.u32(0x0C);
    vgm.totalSamples = in.u32(0x18);
    if (in.u32(0x1C) != 0) vgm.loopOffset = 0x1C + in.u32(0x1C);
    vgm.loopSamples = in.u32(0x20);
    vgm.rate = in.u32(0x24);
    vgm.snFeedback = in.u16(0x28);
    vgm.snShiftWidth = in.u8(0x2A);
    vgm.ymClock = in.u32(0x2C);
    require(vgm.version >= 0x150, "version below 1.50 has no data offset");
    vgm.dataStart = 0x34 + in.u32(0x34);
    require(vgm.dataStart >= 0x40 && vgm.dataStart < in.size(), "the data offset lies outside the file");
}

void readCommands(const Cursor& in, VgmFile& vgm) {
    std::uint64_t now = 0;
    std::uint32_t bank = 0;
    std::size_t at = vgm.dataStart;
    for (;;) {
        if (vgm.loopOffset == at) vgm.loopTime = now;
        VgmCommand command;
        command.offset = at;
        command.time = now;
        command.op = in.u8(at);
        const std::uint8_t op = command.op;
        if (op == 0x66) {
            vgm.endOffset = at;
            break;
        }
        if (op == 0x52 || op == 0x53) {
            command.reg = in.u8(at + 1);
            command.value = in.u8(at + 2);
            at += 3;
        } else if (op == 0x50) {
            command.value = in.u8(at + 1);
            at += 2;
        } else if (op == 0x61) {
            now += in.u16(at + 1);
            at += 3;
        } else if (op == 0x62) {
            now += 735;
            at += 1;
        } else if (op == 0x63) {
            now += 882;
            at += 1;
        } else if (op >= 0x70 && op <= 0x7F) {
            now += (op & 0x0F) + 1u;
            at += 1;
        } else if (op >= 0x80 && op <= 0x8F) {
            if (bank >= vgm.pcmBank.size()) {
                throw std::runtime_error("a DAC write past the data bank at " + std::to_string(at));
            }
            command.bankPosition = bank;
            command.value = vgm.pcmBank[bank++];
            now += op & 0x0F;
            at += 1;
        } else if (op == 0xE0) {
            bank = in.u32(at + 1);
            command.bankPosition = bank;
            require(bank <= vgm.pcmBank.size(), "a seek past the data bank");
            at += 5;
        } else if (op == 0x67) {
            require(in.u8(at + 1) == 0x66, "a data block without its 66h byte");
            require(in.u8(at + 2) == 0x00, "a data block of another type than YM2612 PCM");
            const std::uint32_t size = in.u32(at + 3);
            require(at + 7 + size <= in.size(), "a data block past the file's end");
            for (std::uint32_t i = 0; i < size; ++i) vgm.pcmBank.push_back(in.u8(at + 7 + i));
            at += 7 + size;
        } else {
            throw std::runtime_error("unknown command " + std::to_string(op) + " at " + std::to_string(at));
        }
        vgm.commands.push_back(command);
    }
    if (now != vgm.totalSamples) {
        throw std::runtime_error("the waits add up to " + std::to_string(now) + ", the header says " +
                                 std::to_string(vgm.totalSamples));
    }
    if (vgm.loopOffset) {
        require(vgm.loopTime.has_value(), "the loop offset is not the start of a command");
        require(vgm.loopSamples == vgm.totalSamples - *vgm.loopTime, "the loop samples do not match the loop point");
        require(vgm.loopSamples > 0, "an empty loop");
    } else {
        require(vgm.loopSamples == 0, "loop samples without a loop offset");
    }
}

void readGd3(const Cursor& in, VgmFile& vgm) {
    const std::uint32_t relative = in.u32(0x14);
    require(relative != 0, "no GD3 tag");
    const std::size_t at = 0x14 + relative;
    require(at == vgm.endOffset + 1, "the GD3 tag does not follow the end of the data");
    require(in.u32(at) == 0x20336447, "no \"Gd3 \" at the GD3 offset");
    require(in.u32(at + 4) == 0x100, "GD3 version is not 1.00");
    const std::size_t end = at + 12 + in.u32(at + 8);
    require(end == in.size(), "the GD3 length does not end the file");
    std::string field;
    for (std::size_t p = at + 12; p < end; p += 2) {
        const std::uint16_t unit = in.u16(p);
        if (unit == 0) {
            vgm.gd3.push_back(field);
            field.clear();
        } else {
            field.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
        }
    }
    require(vgm.gd3.size() == 11 && field.empty(), "GD3 holds not 11 strings");
}

}  // namespace

std::vector<VgmCommand> VgmFile::loopCommands() const {
    std::vector<VgmCommand> result;
    for (const VgmCommand& command : commands) {
        if (loopOffset && command.offset >= *loopOffset) result.push_back(command);
    }
    return result;
}

VgmFile readVgm(const Bytes& file) {
    const Cursor in(file);
    VgmFile vgm;
    readHeader(in, vgm);
    readCommands(in, vgm);
    readGd3(in, vgm);
    return vgm;
}

}  // namespace smpsforge::testing
