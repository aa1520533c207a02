#include "convert/conversion.h"

#include <filesystem>
#include <span>

#include <nlohmann/json.hpp>

#include "cli/program.h"
#include "convert/module_shape.h"
#include "info/module_report.h"
#include "info/song_check.h"
#include "run/run_converter.h"
#include "setup_file/setup_file.h"

namespace smpsforge::convert {
namespace {

using info::CheckReport;
using setup_file::SetupFile;

std::string textOf(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The answers the converter is given, and the setup file they were written
// from, if they were.
struct Answers {
    std::string text;
    std::optional<SetupFile> setup;
};

// The module's name as its answer, whole; a name no answer gives is refused.
void requireTypeable(const std::string& module) {
    try {
        info::fileNameAnswer(module);
    } catch (const info::ModuleError& error) {
        throw cli::InputError(module + ": " + error.what());
    }
}

// The whole voices of the library, when it is a file that can be looked at;
// the converter itself refuses any other.
std::optional<int> wholeVoicesIn(const std::string& library) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(library, error)) return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(library, error);
    if (error) return std::nullopt;
    constexpr std::uintmax_t voiceSize = 25;
    return static_cast<int>(std::min<std::uintmax_t>(size / voiceSize, INT32_MAX));
}

Answers answersFromSetup(const Request& request, const ModuleShape& shape) {
    Answers answers;
    try {
        answers.setup = SetupFile::parse(textOf(cli::readWholeFile(request.setupFile)),
                                         request.setupFile);
        const ConversionSetup& setup = answers.setup->setup();
        if (shape.channelCount) {
            answers.setup->checkAgainst(*shape.channelCount,
                                        setup.fm.empty() ? std::nullopt
                                                         : wholeVoicesIn(setup.voiceLibrary));
        }
    } catch (const setup_file::SetupFileError& error) {
        throw cli::InputError(error.what());
    }
    ConversionSetup setup = answers.setup->setup();
    setup.module = request.module;
    answers.text = answerText(setup);
    return answers;
}

// A line of the answers written from a setup that the converter did not
// take is refused where the file gives that answer, never converted.
void refuseAnswerNotTaken(const SetupFile& file, const CheckReport& report) {
    if (report.refusedAnswers.empty()) return;
    try {
        file.refuseAnswerLine(report.refusedAnswers.front().line, report.refusedAnswers.front().why);
    } catch (const setup_file::SetupFileError& error) {
        throw cli::InputError(error.what());
    }
}

// The files the run reads, which no output may replace.
std::vector<std::string> inputsOf(const Request& request, const CheckReport& report) {
    std::vector<std::string> inputs = {request.module};
    if (!request.setupFile.empty()) inputs.push_back(request.setupFile);
    if (!request.answersFile.empty()) inputs.push_back(request.answersFile);
    if (report.setup && !report.setup->voiceLibrary.empty()) {
        inputs.push_back(report.setup->voiceLibrary);
    }
    return inputs;
}

nlohmann::json stopJson(const CheckReport& report) {
    static const char* outcomes[] = {"song", "refusal", "error", "incomplete"};
    nlohmann::json json{{"outcome", outcomes[static_cast<int>(report.outcome)]},
                        {"message", report.message},
                        {"code", nullptr},
                        {"step", report.location}};
    if (report.outcome == CheckReport::Outcome::error) json["code"] = report.code;
    return json;
}

nlohmann::json songJson(const CheckReport& report, const std::string& songFile) {
    nlohmann::json tracks = nlohmann::json::array();
    for (const info::TrackSize& track : report.tracks) {
        tracks.push_back({{"name", track.name}, {"offset", track.offset}, {"size", track.size}});
    }
    nlohmann::json json{{"outcome", "song"}, {"size", report.size}, {"tracks", tracks}};
    json["song"] = songFile.empty() ? nullptr : nlohmann::json(songFile);
    return json;
}

std::string documentOf(nlohmann::json json, const std::vector<Message>& messages) {
    nlohmann::json warnings = nlohmann::json::array();
    for (const Message& message : messages) {
        if (message.kind == Message::Kind::warning) warnings.push_back(message.text);
    }
    json["warnings"] = warnings;
    return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// The setup the run came to, as a setup file beside the song.
void writeSetupFile(const Request& request, const CheckReport& report,
                    std::vector<std::string> inputs, const std::string& songFile) {
    ConversionSetup setup = *report.setup;
    setup.module = request.module;
    setup_file::SetupNotes notes;
    notes.heading = {"The setup of a conversion by smpsforge-convert, written from " +
                         (request.answersFile.empty() ? request.setupFile : request.answersFile) +
                         ": convert with",
                     "  smpsforge-convert MODULE --setup THIS-FILE [-o SONG.bin]"};
    std::string text;
    try {
        text = setup_file::setupText(setup, notes);
    } catch (const std::invalid_argument& error) {
        throw cli::InputError(request.writeSetup + ": no setup file can name this file: " +
                              error.what());
    }
    if (!songFile.empty()) inputs.push_back(songFile);
    cli::writeWholeFile(request.writeSetup, bytesOf(text), inputs);
}

}  // namespace

Outcome convertModule(const Request& request) {
    requireTypeable(request.module);
    const std::vector<std::uint8_t> moduleBytes = cli::readWholeFile(request.module);
    const ModuleShape shape = moduleShapeOf(request.module, moduleBytes);
    Answers answers;
    if (!request.setupFile.empty()) {
        answers = answersFromSetup(request, shape);
    } else {
        answers.text = textOf(cli::readWholeFile(request.answersFile));
    }

    const CheckReport report = info::checkAnswers(answers.text, request.module, moduleBytes);
    if (answers.setup) refuseAnswerNotTaken(*answers.setup, report);

    Outcome outcome;
    for (const std::string& line : report.answerWarnings) {
        outcome.messages.push_back({Message::Kind::warning, request.answersFile + ": " + line});
    }
    if (report.outcome != CheckReport::Outcome::song) {
        outcome.status = cli::exitBadInput;
        outcome.messages.push_back({Message::Kind::stop, report.message});
        if (request.json) outcome.json = documentOf(stopJson(report), outcome.messages);
        return outcome;
    }

    const std::vector<std::string> inputs = inputsOf(request, report);
    std::string songFile;
    if (request.writeSetup.empty() || !request.output.empty()) {
        songFile = request.output.empty() ? outputNameFor(request.module) : request.output;
        cli::writeWholeFile(songFile, report.song, inputs);
    }
    if (!request.writeSetup.empty()) writeSetupFile(request, report, inputs, songFile);
    for (const std::string& line : report.driverWarnings) {
        outcome.messages.push_back(
            {Message::Kind::warning, (songFile.empty() ? report.songName : songFile) + ": " + line});
    }
    if (request.json) {
        nlohmann::json json = songJson(report, songFile);
        if (!request.writeSetup.empty()) json["setup"] = request.writeSetup;
        outcome.json = documentOf(json, outcome.messages);
    }
    return outcome;
}

}  // namespace smpsforge::convert
