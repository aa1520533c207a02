#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/failure.h"
#include "platform/buffered_reader.h"
#include "stage/conversion_state.h"
#include "stage/run.h"
#include "support/scripted_run.h"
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
// run does: the input opened at byte 0.
class XmStages {
public:
    explicit XmStages(const std::string& path, std::vector<std::string> answers = {"Y"})
        : scripted_(std::move(answers)) {
        run_.state.inputFile = std::make_unique<BufferedReader>(File::openForReading(path));
    }

    StageStop readHeader() {
        return guarded([this] { readXmHeader(run_); });
    }
    StageStop throughPatterns() {
        return guarded([this] {
            readXmHeader(run_);
            unpackPatterns(run_, kept_);
        });
    }
    StageStop throughStreams() {
        return guarded([this] {
            readXmHeader(run_);
            unpackPatterns(run_, kept_);
            buildChannelStreams(run_, kept_);
        });
    }
    // The streams alone, after throughPatterns.
    StageStop streams() {
        return guarded([this] { buildChannelStreams(run_, kept_); });
    }

    Run& run() { return run_; }
    KeptPatternCells& keptCells() { return kept_; }
    ConversionState& state() { return run_.state; }
    const ScriptedConsole& console() const { return scripted_.console(); }

private:
    template <typename Stages>
    StageStop guarded(Stages stages) {
        try {
            stages();
            return StageStop::completed();
        } catch (const Refusal& refusal) {
            return StageStop::refused(refusal.message());
        } catch (const Failure& failure) {
            StageStop stop = StageStop::failed(failure.code(), run_.state.step.location());
            stop.message = failure.what();
            return stop;
        }
    }

    ScriptedRun scripted_;
    Run& run_ = scripted_.run();
    KeptPatternCells kept_;
};

}  // namespace smpsforge::testing
