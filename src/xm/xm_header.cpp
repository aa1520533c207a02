#include "xm/xm_header.h"

#include <algorithm>
#include <cstdint>

#include "core/byte_reader.h"
#include "core/failure.h"
#include "core/locations.h"
#include "core/step_scope.h"
#include "xm/xm_format.h"

namespace smpsforge {
namespace {

// The body bytes any field can reach: the eight fields and the longest order
// list a 16-bit song length can announce.
constexpr std::int64_t reachableBodyLength = xm::header_body::orderList + INT16_MAX;

void checkIdentification(BufferedReader& input) {
    const Bytes text = input.readUpTo(xm::identificationText.size());
    if (!std::equal(text.begin(), text.end(), xm::identificationText.begin(),
                    xm::identificationText.end())) {
        throw Refusal("File isn't a valid XM");
    }
}

std::int32_t readHeaderSize(BufferedReader& input) {
    const Bytes field = input.read(4);
    return le32(field[0], field[1], field[2], field[3]);
}

// A file that ends inside the header is input past the end (code 62) from
// the reader: nothing is guessed. A header body above 32767 bytes is
// accepted; only its reachable start is kept and the rest is skipped through
// the reader, so a huge header size never becomes a huge allocation.
Bytes readHeaderBody(BufferedReader& input, std::int32_t headerSize) {
    const std::int64_t bodyLength = std::int64_t{headerSize} - xm::headerSizeFieldLength;
    if (bodyLength < 0) {
        throw Failure(error_code::illegalFunctionCall, "header size below its own field");
    }
    const std::int64_t kept = std::min(bodyLength, reachableBodyLength);
    Bytes body = input.read(static_cast<std::size_t>(kept));
    input.skip(static_cast<std::uint64_t>(bodyLength - kept));
    return body;
}

void createModuleTables(ConversionState& state) {
    if (state.songLength <= 0 || state.patternCount <= 0) {
        throw Failure(error_code::subscriptOutOfRange, "a song or pattern table of no entries");
    }
    state.orderTable.assign(static_cast<std::size_t>(state.songLength), 0);
    state.patternRows.assign(static_cast<std::size_t>(state.patternCount), 0);
}

void takeHeaderFields(ConversionState& state, const Bytes& bodyBytes) {
    // A body too short for what is taken from it is a value the reader
    // cannot take (code 5), not the end of the file.
    const ByteReader body(bodyBytes, error_code::illegalFunctionCall);
    if (body.size() < xm::header_body::orderList) {
        throw Failure(error_code::illegalFunctionCall, "header body shorter than its fields");
    }
    state.songLength = body.le16At(xm::header_body::songLength);
    state.restartPosition = body.le16At(xm::header_body::restartPosition);
    state.channelCount = body.le16At(xm::header_body::channelCount);
    state.patternCount = body.le16At(xm::header_body::patternCount);

    createModuleTables(state);
    for (std::size_t k = 0; k < state.orderTable.size(); ++k) {
        state.orderTable[k] = body.byteAt(xm::header_body::orderList + k);
    }
}

}  // namespace

void readXmHeader(Run& run) {
    ConversionState& state = run.state;
    const StepScope step(state.step, location::header);
    BufferedReader& input = *state.inputFile;

    checkIdentification(input);
    input.skip(xm::skippedBeforeHeaderSize);
    const std::int32_t headerSize = readHeaderSize(input);
    const Bytes body = readHeaderBody(input, headerSize);
    takeHeaderFields(state, body);
}

}  // namespace smpsforge
