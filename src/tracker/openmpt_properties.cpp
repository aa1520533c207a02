#include "tracker/openmpt_properties.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "core/byte_reader.h"

namespace smpsforge::tracker {
namespace {

using Code = std::array<std::uint8_t, 4>;

// The codes as the bytes lie in the file (OpenMPT writes each backwards).
constexpr Code chunkMagic{'S', 'T', 'P', 'M'};
constexpr Code tempoModeCode{'.', '.', 'M', 'T'};
constexpr Code rowsPerBeatCode{'.', 'B', 'P', 'R'};
constexpr std::size_t fieldHeaderLength = 4 + 2;
// The chunk is a few hundred bytes; no more than this of the end is read.
constexpr std::size_t longestTail = 64 * 1024;

constexpr std::uint32_t mostRowsPerBeat = 256;
constexpr std::uint8_t classicMode = 0;
constexpr std::uint8_t alternativeMode = 1;
constexpr std::uint8_t modernMode = 2;

bool codeAt(std::span<const std::uint8_t> bytes, std::size_t at, const Code& code) {
    return at <= bytes.size() && bytes.size() - at >= code.size() &&
           std::equal(code.begin(), code.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// The last place the magic starts, if any.
std::optional<std::size_t> lastChunk(std::span<const std::uint8_t> tail) {
    if (tail.size() < chunkMagic.size()) return std::nullopt;
    for (std::size_t at = tail.size() - chunkMagic.size() + 1; at-- > 0;) {
        if (codeAt(tail, at, chunkMagic)) return at;
    }
    return std::nullopt;
}

std::uint32_t littleEndian(std::span<const std::uint8_t> data) {
    std::uint32_t value = 0;
    for (std::size_t index = std::min<std::size_t>(data.size(), 4); index-- > 0;) {
        value = (value << 8) | data[index];
    }
    return value;
}

TempoMode tempoModeOf(std::uint32_t value) {
    switch (value) {
        case alternativeMode: return TempoMode::alternative;
        case modernMode: return TempoMode::modern;
        case classicMode:
        default: return TempoMode::classic;
    }
}

// Reads the fields after the magic; nothing unless they end at the last byte.
std::optional<OpenMptProperties> fieldsFrom(std::span<const std::uint8_t> tail, std::size_t at) {
    const ByteReader reader(tail);
    OpenMptProperties properties;
    while (at < tail.size()) {
        if (tail.size() - at < fieldHeaderLength) return std::nullopt;
        const std::size_t length = static_cast<std::uint16_t>(reader.le16At(at + 4));
        if (tail.size() - at - fieldHeaderLength < length) return std::nullopt;
        const std::span<const std::uint8_t> data = reader.bytesAt(at + fieldHeaderLength, length);
        if (codeAt(tail, at, tempoModeCode)) properties.tempoMode = tempoModeOf(littleEndian(data));
        if (codeAt(tail, at, rowsPerBeatCode)) {
            properties.rowsPerBeat =
                static_cast<int>(std::clamp<std::uint32_t>(littleEndian(data), 1, mostRowsPerBeat));
        }
        at += fieldHeaderLength + length;
    }
    return properties;
}

}  // namespace

OpenMptProperties readOpenMptProperties(const ModuleBytes& module, std::uint64_t after) {
    if (after >= module.length()) return {};
    const std::uint64_t tailLength = std::min<std::uint64_t>(module.length() - after, longestTail);
    const Bytes tail =
        module.readAt(module.length() - tailLength, static_cast<std::size_t>(tailLength));
    const std::optional<std::size_t> chunk = lastChunk(tail);
    if (!chunk) return {};
    return fieldsFrom(tail, *chunk + chunkMagic.size()).value_or(OpenMptProperties{});
}

}  // namespace smpsforge::tracker
