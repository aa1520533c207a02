#include "player/module_timing.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>

namespace smpsforge::player {
namespace {


using CellAt = std::function<testing::XmCell(int pattern, int row, int channel)>;

SongNotes collect(int channels, const std::vector<std::uint8_t>& orders, int restart,
                  const std::function<int(int)>& rowsOf, const CellAt& cellAt, bool loops) {
    SongNotes song;
    for (std::size_t o = 0; o < orders.size(); ++o) {
        if (loops && static_cast<int>(o) == restart) song.loopRow = song.rows;
        const int pattern = orders[o];
        for (int row = 0; row < rowsOf(pattern); ++row) {
            bool breaks = false;
            for (int channel = 1; channel <= channels; ++channel) {
                const testing::XmCell cell = cellAt(pattern, row, channel);
                song.notes[channel].push_back(cell.note);
                breaks = breaks || cell.effect == testing::patternBreak;
            }
            ++song.rows;
            if (breaks) break;
        }
    }
    return song;
}

void addOnce(std::vector<std::size_t>& frames, std::size_t frame) {
    if (frames.empty() || frames.back() != frame) frames.push_back(frame);
}

}  // namespace

SongNotes songNotes(const testing::XmModule& module, bool loops) {
    return collect(
        module.channels, module.orders, module.restart,
        [&](int p) { return module.patterns.at(static_cast<std::size_t>(p)).rows; },
        [&](int p, int row, int channel) {
            return module.patterns.at(static_cast<std::size_t>(p)).at(row, channel);
        },
        loops);
}

std::optional<int> rowAt(const SongNotes& song, int r) {
    if (r < song.rows) return r;
    if (!song.loopRow) return std::nullopt;
    return *song.loopRow + (r - song.rows) % (song.rows - *song.loopRow);
}

ChannelEvents fmEvents(const testing::VgmFile& vgm, std::uint8_t code) {
    ChannelEvents events;
    std::map<std::size_t, std::string> keys;  // per frame: "-" key-off, "+" key-on, in order
    for (const testing::VgmCommand& c : vgm.commands) {
        if (c.op != 0x52 || c.reg != 0x28 || (c.value & 0x07) != code) continue;
        keys[c.time / testing::samplesPerFrame] += (c.value & 0xF0) != 0 ? '+' : '-';
    }
    for (const auto& [frame, sequence] : keys) {
        if (sequence.find("-+") != std::string::npos) events.attacks.push_back(frame);
        if (sequence.find('+') == std::string::npos) events.releases.push_back(frame);
    }
    return events;
}

ChannelEvents psgEvents(const testing::VgmFile& vgm, std::uint8_t toneCode, std::uint8_t volumeCode) {
    ChannelEvents events;
    for (const testing::VgmCommand& c : vgm.commands) {
        if (c.op != 0x50) continue;
        const std::size_t frame = c.time / testing::samplesPerFrame;
        if ((c.value & 0xF0) == toneCode) addOnce(events.attacks, frame);
        if (c.value == (volumeCode | 0x1F)) addOnce(events.releases, frame);
    }
    return events;
}

ChannelEvents dacEvents(const testing::VgmFile& vgm) {
    ChannelEvents events;
    for (const testing::VgmCommand& c : vgm.commands) {
        if (c.op == 0x52 && c.reg == 0x2B && c.value == 0x80) events.attacks.push_back(c.time / testing::samplesPerFrame);
    }
    return events;
}

}  // namespace smpsforge::player
