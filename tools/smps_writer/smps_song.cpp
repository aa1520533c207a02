#include "smps_writer/smps_song.h"

namespace smps_writer {
namespace {

void be16(Bytes& out, std::size_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8 & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

}  // namespace

Bytes SmpsSong::bytes() const {
    const std::size_t headerSize = 10 + 4 * fm.size() + 6 * psg.size();
    std::size_t at = headerSize;
    std::vector<std::size_t> fmAt, psgAt;
    for (const SmpsTrack& track : fm) {
        fmAt.push_back(at);
        at += track.bytes.size();
    }
    for (const SmpsTrack& track : psg) {
        psgAt.push_back(at);
        at += track.bytes.size();
    }
    const std::size_t dacAt = at;
    const std::size_t voicesAt = dacAt + dac.size();

    Bytes out;
    be16(out, voicesAt);
    out.insert(out.end(), {static_cast<std::uint8_t>(fm.size() + 1),
                           static_cast<std::uint8_t>(psg.size()), 0x03, 0x02});
    be16(out, dacAt);
    out.insert(out.end(), {0x00, 0x00});
    for (std::size_t i = 0; i < fm.size(); ++i) {
        be16(out, fmAt[i]);
        out.insert(out.end(), {fm[i].transposition, fm[i].volume});
    }
    for (std::size_t i = 0; i < psg.size(); ++i) {
        be16(out, psgAt[i]);
        out.insert(out.end(), {psg[i].transposition, psg[i].volume, 0x00, psg[i].envelope});
    }
    for (const SmpsTrack& track : fm) out.insert(out.end(), track.bytes.begin(), track.bytes.end());
    for (const SmpsTrack& track : psg) out.insert(out.end(), track.bytes.begin(), track.bytes.end());
    out.insert(out.end(), dac.begin(), dac.end());
    for (const auto& voice : voices) out.insert(out.end(), voice.begin(), voice.end());
    return out;
}

Bytes jumpBack(std::size_t loopStart, std::size_t jumpAt) {
    const std::size_t value = (65534 + loopStart - jumpAt) & 0xFFFF;
    return {0xF6, static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)};
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

}  // namespace smps_writer
