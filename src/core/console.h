#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace smpsforge {

// The text console the dialogue talks through. Colours are palette numbers:
// foreground 0..15, background 0..7.
class Console {
public:
    virtual ~Console() = default;

    virtual void setColour(int foreground, int background) = 0;
    virtual void clearScreen() = 0;
    // Writes text at the cursor; '\n' ends the line.
    virtual void write(std::string_view text) = 0;
    // The most of one typed line that is kept.
    static constexpr std::size_t longestLine = 64 * 1024;

    // One typed line without its line end, or nothing when input has ended.
    // A line longer than longestLine comes back cut after longestLine + 1
    // bytes, the rest of it read and dropped, so that no line takes more
    // memory than that and an over-long one is still known as such.
    virtual std::optional<std::string> readLine() = 0;
    // Waits for Enter, swallowing other keys unechoed. False when input ended.
    virtual bool waitForEnter() = 0;
    // The dialogue did not take the line read last as an answer, and asks
    // again; `why` says so in words ("is not a number"). A console that
    // reads its answers from a script keeps it; a terminal has no use for it.
    virtual void lineRefused(std::string_view why) { static_cast<void>(why); }
};

}  // namespace smpsforge
