#include "info/report_output.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/hex_text.h"

namespace smpsforge::info {
namespace {


std::string instrumentLabel(int number) { return std::to_string(number) + " (" + hexSuffixed(number) + ")"; }

std::string effectName(int effect) {
    if (effect < 10) return std::to_string(effect);
    if (effect < 36) return std::string(1, static_cast<char>('A' + effect - 10));
    return "?" + hexDigits(effect, 2);
}

std::string fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string positionText(const Warning& warning) {
    std::string text;
    if (warning.channel > 0) text += "channel " + std::to_string(warning.channel);
    if (warning.order >= 0) {
        if (!text.empty()) text += ", ";
        text += "order " + std::to_string(warning.order) + ", pattern " +
                std::to_string(warning.pattern) + ", row " + std::to_string(warning.row);
    }
    return text.empty() ? "song" : text;
}

class Painter {
public:
    explicit Painter(bool colour) : colour_(colour) {}
    std::string heading(const std::string& text) const { return paint("1", text); }
    std::string warning(const std::string& text) const { return paint("33", text); }
    std::string stop(const std::string& text) const { return paint("31", text); }

private:
    std::string paint(const char* code, const std::string& text) const {
        if (!colour_) return text;
        return std::string("\x1b[") + code + "m" + text + "\x1b[0m";
    }
    bool colour_;
};

std::string timingLine(const ModuleReport& report) {
    const double trackerRow = trackerRowMilliseconds(report.defaultSpeed, report.defaultBpm);
    std::string line = "one row lasts " + fixed(trackerRow, 1) +
                       " ms in the tracker, " + fixed(songRowMilliseconds, 0) +
                       " ms in the song (6 frames at 60 Hz)";
    if (trackerRow > 0) {
        const double ratio = trackerRow / songRowMilliseconds;
        if (ratio > 1.005) {
            line += ": the song plays " + fixed(ratio, 2) + " times faster";
        } else if (ratio < 0.995) {
            line += ": the song plays " + fixed(1 / ratio, 2) + " times slower";
        } else {
            line += ": the same speed";
        }
    }
    return line;
}

std::string instrumentsText(const std::map<int, int>& used) {
    std::string text;
    for (const auto& [number, cells] : used) {
        if (!text.empty()) text += " ";
        text += instrumentLabel(number);
    }
    return text.empty() ? "-" : text;
}

std::string lostText(const ChannelFacts& channel) {
    std::string text;
    if (channel.volumeCells > 0) text = "volume column x" + std::to_string(channel.volumeCells);
    for (const auto& [effect, cells] : channel.otherEffects) {
        if (!text.empty()) text += ", ";
        text += effectName(effect) + "xx x" + std::to_string(cells);
    }
    return text.empty() ? "-" : text;
}

std::string notesText(const std::set<int>& notes) {
    std::string text;
    for (const int note : notes) {
        if (!text.empty()) text += " ";
        text += noteName(note);
    }
    return text.empty() ? "-" : text;
}

void checkText(std::ostringstream& out, const CheckReport& check, const Painter& paint) {
    out << "\n" << paint.heading("Check of the answers") << "\n";
    switch (check.outcome) {
        case CheckReport::Outcome::refusal:
            out << paint.stop("the converter stops: \"" + check.message + "\"") << "\n";
            return;
        case CheckReport::Outcome::error:
            out << paint.stop("the converter stops with \"" + std::to_string(check.code) + " " +
                              std::to_string(check.location) + "\": " + check.message)
                << "\n";
            return;
        case CheckReport::Outcome::incomplete: out << paint.stop(check.message) << "\n"; return;
        case CheckReport::Outcome::song: break;
    }
    out << "the song " << check.songName << ": " << check.size << " bytes of at most "
        << songSizeLimit << "\n";
    for (const TrackSize& track : check.tracks) {
        out << "  " << track.name << ": " << track.size << " bytes at offset " << track.offset
            << "\n";
    }
    if (check.driverWarnings.empty()) {
        out << "the sound driver plays every byte as meant\n";
    } else {
        out << paint.warning("what the sound driver plays wrong:") << "\n";
        for (const std::string& line : check.driverWarnings) out << "  " << line << "\n";
    }
}

}  // namespace

std::string reportText(const ModuleReport& report, const std::optional<CheckReport>& check,
                       bool colour) {
    const Painter paint(colour);
    std::ostringstream out;
    out << paint.heading("Module " + report.path) << "\n"
        << "name \"" << report.name << "\", tracker \"" << report.trackerName << "\", format "
        << (report.version >> 8) << "." << hexDigits(report.version & 0xFF, 2) << "\n"
        << report.channelCount << " channels, " << report.patternCount << " patterns, "
        << report.instrumentCount << " instruments\n"
        << "song length " << report.songLength << ", restart position " << report.restartPosition
        << "\n"
        << "song rows " << report.songRows << ", loop row " << report.loopRow << " ("
        << report.songRows - report.loopRow << " rows looped)\n"
        << "speed " << report.defaultSpeed << ", BPM " << report.defaultBpm << ": "
        << timingLine(report) << "\n";

    out << "\n" << paint.heading("Channels") << "\n"
        << "ch  notes  range     key-offs  pans  instruments / not converted\n";
    for (const ChannelFacts& channel : report.channels) {
        char line[96];
        std::snprintf(line, sizeof line, "%2d  %5d  %-3s..%-3s  %8d  %4d  ", channel.channel,
                      channel.notes, channel.notes ? noteName(channel.lowestNote).c_str() : "",
                      channel.notes ? noteName(channel.highestNote).c_str() : "", channel.keyOffs,
                      channel.pans);
        out << line << instrumentsText(channel.instruments) << " / " << lostText(channel) << "\n";
    }

    out << "\n" << paint.heading("Instruments") << "\n";
    for (const InstrumentFacts& instrument : report.instruments) {
        out << instrumentLabel(instrument.number) << " \"" << instrument.name
            << "\": " << notesText(instrument.notes) << "\n";
    }

    out << "\n" << paint.heading("Warnings") << "\n";
    if (report.warnings.empty()) out << "none\n";
    for (const Warning& warning : report.warnings) {
        out << paint.warning(positionText(warning) + ": " + warning.text) << "\n";
    }

    out << "\n" << paint.heading("Suggested setup") << "\n";
    for (const std::string& reason : report.suggestion.reasons) out << reason << "\n";
    if (check) checkText(out, *check, paint);
    return out.str();
}

namespace {

nlohmann::json orNull(int value) { return value < 0 ? nlohmann::json(nullptr) : nlohmann::json(value); }

nlohmann::json checkJson(const CheckReport& check) {
    static const char* outcomes[] = {"song", "refusal", "error", "incomplete"};
    nlohmann::json json{{"outcome", outcomes[static_cast<int>(check.outcome)]},
                        {"answer_warnings", check.answerWarnings}};
    switch (check.outcome) {
        case CheckReport::Outcome::song: {
            json["size"] = check.size;
            json["song"] = check.songName;
            nlohmann::json tracks = nlohmann::json::array();
            for (const TrackSize& track : check.tracks) {
                tracks.push_back({{"name", track.name}, {"offset", track.offset}, {"size", track.size}});
            }
            json["tracks"] = tracks;
            json["driver_warnings"] = check.driverWarnings;
            break;
        }
        case CheckReport::Outcome::error:
            json["code"] = check.code;
            json["location"] = check.location;
            json["message"] = check.message;
            break;
        case CheckReport::Outcome::refusal:
        case CheckReport::Outcome::incomplete: json["message"] = check.message; break;
    }
    return json;
}

}  // namespace

std::string reportJson(const ModuleReport& report, const std::optional<CheckReport>& check) {
    nlohmann::json json;
    json["module"] = {{"path", report.path},
                      {"name", report.name},
                      {"tracker", report.trackerName},
                      {"version", report.version},
                      {"channels", report.channelCount},
                      {"patterns", report.patternCount},
                      {"instruments", report.instrumentCount},
                      {"song_length", report.songLength},
                      {"restart_position", report.restartPosition},
                      {"song_rows", report.songRows},
                      {"loop_row", report.loopRow},
                      {"speed", report.defaultSpeed},
                      {"bpm", report.defaultBpm},
                      {"tracker_row_ms", trackerRowMilliseconds(report.defaultSpeed, report.defaultBpm)},
                      {"song_row_ms", songRowMilliseconds},
                      {"order", report.orderTable}};
    json["channels"] = nlohmann::json::array();
    for (const ChannelFacts& channel : report.channels) {
        nlohmann::json instruments = nlohmann::json::array();
        for (const auto& [number, cells] : channel.instruments) instruments.push_back(number);
        nlohmann::json effects = nlohmann::json::object();
        for (const auto& [effect, cells] : channel.otherEffects) effects[effectName(effect)] = cells;
        json["channels"].push_back(
            {{"channel", channel.channel},
             {"notes", channel.notes},
             {"lowest", channel.notes ? nlohmann::json(noteName(channel.lowestNote)) : nlohmann::json(nullptr)},
             {"highest", channel.notes ? nlohmann::json(noteName(channel.highestNote)) : nlohmann::json(nullptr)},
             {"instruments", instruments},
             {"key_offs", channel.keyOffs},
             {"pans", channel.pans},
             {"volume_column", channel.volumeCells},
             {"other_effects", effects},
             {"looks_like_drums", channel.looksLikeDrums}});
    }
    json["instruments"] = nlohmann::json::array();
    for (const InstrumentFacts& instrument : report.instruments) {
        nlohmann::json notes = nlohmann::json::array();
        for (const int note : instrument.notes) notes.push_back(noteName(note));
        json["instruments"].push_back({{"number", instrument.number},
                                       {"name", instrument.name},
                                       {"notes", notes},
                                       {"channels", instrument.channels}});
    }
    json["warnings"] = nlohmann::json::array();
    for (const Warning& warning : report.warnings) {
        json["warnings"].push_back({{"channel", warning.channel > 0 ? nlohmann::json(warning.channel) : nlohmann::json(nullptr)},
                                    {"order", orNull(warning.order)},
                                    {"pattern", orNull(warning.pattern)},
                                    {"row", orNull(warning.row)},
                                    {"text", warning.text}});
    }
    const Setup& setup = report.suggestion;
    json["suggestion"] = {{"drums", setup.drumChannel > 0 ? nlohmann::json(setup.drumChannel) : nlohmann::json(nullptr)},
                          {"fm", setup.fmChannels},
                          {"psg", setup.psgChannels},
                          {"noise", setup.noiseChannel > 0 ? nlohmann::json(setup.noiseChannel) : nlohmann::json(nullptr)},
                          {"open_hi_hats", setup.openHiHats},
                          {"reasons", setup.reasons}};
    if (check) json["check"] = checkJson(*check);
    // A file name is any bytes but "/" and NUL, and a converter message may
    // quote one: bytes that are not UTF-8 are each written as U+FFFD, the
    // replacement character, so that the document stays valid JSON.
    return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace smpsforge::info
