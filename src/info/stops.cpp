#include "info/stops.h"

#include <algorithm>
#include <vector>

#include "core/failure.h"
#include "core/locations.h"

namespace smpsforge::info {
namespace {

namespace step = location;

// The steps at which the run writes its working files or the song.
const std::vector<std::uint16_t> writingSteps = {
    step::patternFiles, step::streams,    step::voiceFiles, step::voicePicks,
    step::channelLoop,  step::trackBody,  step::trackIntro, step::songQuestions,
    step::songHeader,   step::fmTracks,   step::psgTracks,  step::dacTrack,
    step::songVoices,   step::songClosing};

// One cause of an error code; no steps: wherever a file is opened, read or
// written. A code's entries are tried in order, the one naming the step first.
struct ErrorStop {
    int code;
    std::vector<std::uint16_t> steps;
    const char* cause;
    const char* remedy;
};

const std::vector<ErrorStop>& errorStops() {
    static const std::vector<ErrorStop> stops = {
        {error_code::illegalFunctionCall, {step::header},
         "the module's name has fewer than three characters (the song's name is made from it), "
         "or its header is shorter than its own fields",
         "rename the module to a longer name such as song.xm; save a damaged module again "
         "from the tracker"},
        {error_code::illegalFunctionCall, {step::patternHeader},
         "a pattern header shorter than its own fields, or a pattern of more than 256 rows",
         "save the module again from the tracker; split the long pattern"},
        {error_code::illegalFunctionCall, {step::trackBody, step::trackIntro},
         "a note B-7 or higher on an FM or PSG channel (it has no note byte)",
         "transpose it down in the tracker, or map the channel to the DAC"},
        {error_code::illegalFunctionCall,
         {step::fmTracks, step::psgTracks, step::dacTrack, step::songVoices},
         "the song grows beyond 32767 bytes: a track or the voices would start or end where "
         "the song's 16-bit pointers cannot reach",
         "convert fewer channels or pick fewer voices, or shorten the song"},
        {error_code::overflow, {step::voicePicks},
         "more voices picked than a 16-bit count holds", "pick fewer voices"},
        {error_code::outOfMemory, {}, "the computer ran out of memory",
         "close other programs, or convert a smaller module"},
        {error_code::subscriptOutOfRange, {step::header},
         "the song length or the pattern count is 0", "give the song at least one order "
         "entry and one pattern in the tracker"},
        {error_code::subscriptOutOfRange, {step::createGrid},
         "a channel count of 0 or above 256", "save the module again from the tracker"},
        {error_code::internalError, {}, "a failure of no other kind",
         "report it with the module and the answers"},
        {error_code::badFileNameOrNumber, {}, "a bad file number", "report it"},
        {error_code::fileNotFound, {},
         "a working file vanished during the run (removed behind its back)",
         "let the run finish before cleaning the directory, and convert again"},
        {error_code::deviceIoError, {}, "a device input/output error",
         "check the disk, then convert again"},
        {error_code::diskFull, writingSteps, "the disk is full",
         "free some space in the current directory and convert again"},
        {error_code::inputPastEnd,
         {step::header, step::patternHeader, step::patternCells},
         "the module ends too soon: the file is cut off",
         "copy the whole file again, or save it again from the tracker"},
        {error_code::badFileName, {}, "a bad file name", "use a plainer name"},
        {error_code::tooManyFiles, {}, "too many files open", "close other programs"},
        {error_code::deviceUnavailable, {}, "a device that is unavailable",
         "check the disk or share, then convert again"},
        {error_code::permissionDenied, writingSteps,
         "no permission to write in the current directory, or a file in the way is "
         "read-only", "convert in a directory you can write to"},
        {error_code::pathFileAccessError, writingSteps,
         "a folder where a file must go, such as a folder named like the song",
         "move the folder away"},
        {error_code::pathNotFound, {}, "a folder that does not exist",
         "check the path typed"},
    };
    return stops;
}

std::string stepName(std::uint16_t location) {
    const auto found = std::find_if(step::steps.begin(), step::steps.end(),
                                    [&](const step::Step& each) { return each.number == location; });
    return found == step::steps.end() ? "an unknown step" : found->step;
}

const ErrorStop* stopFor(int code, std::uint16_t location) {
    const ErrorStop* anyStep = nullptr;
    for (const ErrorStop& stop : errorStops()) {
        if (stop.code != code) continue;
        if (std::find(stop.steps.begin(), stop.steps.end(), location) != stop.steps.end()) {
            return &stop;
        }
        if (anyStep == nullptr) anyStep = &stop;
    }
    return anyStep;
}

std::string stepsText(const std::vector<std::uint16_t>& steps) {
    if (steps.empty()) return "any";
    std::string text;
    for (const std::uint16_t each : steps) text += (text.empty() ? "" : ", ") + std::to_string(each);
    return text;
}

}  // namespace

std::string failureText(int code, std::uint16_t location) {
    std::string text = "error " + std::to_string(code) + " at step " + std::to_string(location) +
                       " (" + stepName(location) + "): ";
    const ErrorStop* stop = stopFor(code, location);
    if (stop == nullptr) return text + "an error of no known meaning";
    return text + stop->cause + " \u2014 " + stop->remedy;
}

std::string errorTableMarkdown() {
    std::string text = "| code | steps | cause | what to do |\n|---|---|---|---|\n";
    for (const ErrorStop& stop : errorStops()) {
        text += "| " + std::to_string(stop.code) + " | " + stepsText(stop.steps) + " | " +
                stop.cause + " | " + stop.remedy + " |\n";
    }
    text += "\n| step | where the run is |\n|---|---|\n";
    for (const step::Step& each : step::steps) {
        text += "| " + std::to_string(each.number) + " | " + each.step + " |\n";
    }
    return text;
}

}  // namespace smpsforge::info
