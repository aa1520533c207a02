#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "driver/conversion_state.h"
#include "driver/dialogue.h"
#include "driver/run.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "support/scripted_console.h"
#include "xm/channel_streams.h"
#include "xm/pattern_unpacker.h"
#include "xm/xm_header.h"

namespace smpsforge::testing {

// How a run of the XM input stages ended.
struct StageStop {
    enum class Kind { completed, refused, failed };
    Kind kind = Kind::completed;
    int code = 0;                // a failure's error code
    std::uint16_t location = 0;  // the location number when it failed
    std::string message;         // a refusal's red message, or a failure's detail

    static StageStop completed() { return {}; }
    static StageStop refused(std::string message) {
        return {Kind::refused, 0, 0, std::move(message)};
    }
    static StageStop failed(int code, std::uint16_t location) {
        return {Kind::failed, code, location, {}};
    }

    // A failure's detail is for reading, not for comparing.
    friend bool operator==(const StageStop& a, const StageStop& b) {
        if (a.kind != b.kind) return false;
        if (a.kind == Kind::refused) return a.message == b.message;
        return a.code == b.code && a.location == b.location;
    }
    friend void PrintTo(const StageStop& stop, std::ostream* out) {
        switch (stop.kind) {
            case Kind::completed:
                *out << "completed";
                break;
            case Kind::refused:
                *out << "refused \"" << stop.message << "\"";
                break;
            case Kind::failed:
                *out << "failed " << stop.code << " at " << stop.location << " (" << stop.message
                     << ")";
                break;
        }
    }
};

// A stop as text, as it can be handed back from a child process.
inline std::string describe(const StageStop& stop) {
    switch (stop.kind) {
        case StageStop::Kind::completed: return "completed";
        case StageStop::Kind::refused: return "refused " + stop.message;
        case StageStop::Kind::failed:
            return "failed " + std::to_string(stop.code) + " at " + std::to_string(stop.location);
    }
    return {};
}

// The XM input stages run in-process over one module file, the way the
// driver runs them: the input opened at byte 0 and the general trap armed.
class XmStages {
public:
    explicit XmStages(const std::string& path, std::vector<std::string> answers = {"Y"})
        : console_(std::move(answers)), dialogue_(console_), run_(dialogue_) {
        run_.state.inputFile = std::make_unique<BufferedReader>(File::openForReading(path));
        armTrap(run_.state, Trap::general);
    }

    StageStop readHeader() {
        return guarded([this] { readXmHeader(run_); });
    }
    StageStop throughPatterns() {
        return guarded([this] {
            readXmHeader(run_);
            unpackPatterns(run_);
        });
    }
    StageStop throughStreams() {
        return guarded([this] {
            readXmHeader(run_);
            unpackPatterns(run_);
            buildChannelStreams(run_);
        });
    }
    // The streams alone, after throughPatterns.
    StageStop streams() {
        return guarded([this] { buildChannelStreams(run_); });
    }

    Run& run() { return run_; }
    ConversionState& state() { return run_.state; }
    const ScriptedConsole& console() const { return console_; }

private:
    template <typename Stages>
    StageStop guarded(Stages stages) {
        try {
            stages();
            return StageStop::completed();
        } catch (const Refusal& refusal) {
            return StageStop::refused(refusal.message());
        } catch (const Failure& failure) {
            StageStop stop = StageStop::failed(failure.code(), run_.state.location);
            stop.message = failure.what();
            return stop;
        }
    }

    ScriptedConsole console_;
    Dialogue dialogue_;
    Run run_;
};

}  // namespace smpsforge::testing
