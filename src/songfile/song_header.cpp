#include "songfile/song_header.h"

#include <string_view>

#include "core/byte_writer.h"
#include "tracks/track_bytes.h"

namespace smpsforge {
namespace {

// Placeholders of the pointer fields, two characters each.
constexpr std::string_view voicePlaceholder = "V!";
constexpr std::string_view dacPlaceholder = "D!";
constexpr std::string_view fmPlaceholder = "F!";
constexpr std::string_view psgPlaceholder = "P!";

void placeholder(ByteWriter& out, std::string_view text) {
    for (const char c : text) out.byte(static_cast<std::uint8_t>(c));
}

}  // namespace

const SongHeader::Tempo SongHeader::converterTempo{static_cast<std::uint8_t>(tempoDivider),
                                                   song_layout::tempo};

std::vector<std::uint8_t> SongHeader::bytes() const {
    ByteWriter out;
    placeholder(out, voicePlaceholder);
    // The DAC entry always counts, with or without a drum track.
    out.byte(static_cast<std::uint8_t>(fmCount() + 1));
    out.byte(static_cast<std::uint8_t>(psgCount()));
    out.byte(tempo_.divider);
    out.byte(tempo_.mainTempo);
    placeholder(out, dacPlaceholder);
    out.byte(0x00);  // the DAC channel is never transposed
    out.byte(0x00);  // nor given a volume
    for (const ChannelEntry& entry : fm_) {
        placeholder(out, fmPlaceholder);
        out.byte(entry.transposition);
        out.byte(entry.volume);
    }
    for (const ChannelEntry& entry : psg_) {
        placeholder(out, psgPlaceholder);
        out.byte(entry.transposition);
        out.byte(entry.volume);
        // The PSG voice is set by commands inside the track, not here.
        out.byte(0x00);
        out.byte(0x00);
    }
    return out.take();
}

}  // namespace smpsforge
