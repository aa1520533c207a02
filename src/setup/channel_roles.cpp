#include "setup/channel_roles.h"

#include <string>

#include "console/number_forms.h"
#include "core/failure.h"
#include "core/locations.h"
#include "core/step_scope.h"

namespace smpsforge {
namespace {

// "(1-8)" for an 8-channel module: the channel count as bare digits.
std::string channelRange(const ConversionState& state) {
    return "(1-" + std::to_string(state.channelCount) + ")";
}

std::int16_t askXmChannel(Run& run, const std::string& leadIn) {
    // The text holds the channel count, so it is a lead-in: a refused line
    // shows only "? " again, an out-of-range number the whole line.
    return run.dialogue.askNumberInRange(Question::withLeadIn(leadIn + channelRange(run.state)),
                                         1, run.state.channelCount);
}

void askCounts(Run& run) {
    ConversionState& state = run.state;
    Dialogue& dialogue = run.dialogue;

    state.hasDrums = dialogue.askYesNo("Do you have a drum track (Y-N)");
    // One FM channel gives way to the DAC when there is a drum track. The two
    // texts are fixed, so each is its own prompt.
    if (state.hasDrums) {
        state.fmCount = dialogue.askNumberInRange("How many FM channels (0-5)", 0, fmChannelsBesideDrums);
    } else {
        state.fmCount = dialogue.askNumberInRange("How many FM channels (0-6)", 0, fmChannelLimit);
    }
    state.psgCount = dialogue.askNumberInRange("How many PSG channels (0-3)", 0, psgChannelLimit);
    if (state.psgCount >= 1) {
        state.hasNoiseChannel = dialogue.askYesNo(Question::withLeadIn(
            "Is PSG" + std::to_string(state.psgCount) + " used as noise (Y-N)"));
    }
}

void askChannels(Run& run) {
    ConversionState& state = run.state;
    const StepScope step(state.step, location::channels);

    if (state.hasDrums) state.drumChannel = askXmChannel(run, "What channel in the XM is the drums ");
    for (int k = 1; k <= state.fmCount; ++k) {
        state.fmChannels.push_back(askXmChannel(run, "What channel in the XM is FM" + printedNumber(k)));
    }
    // With a noise channel it is the last PSG channel and is asked for apart.
    for (int k = 1; k <= state.melodicPsgCount(); ++k) {
        state.psgChannels.push_back(askXmChannel(run, "What channel in the XM is PSG" + printedNumber(k)));
    }
    if (state.hasNoiseChannel) {
        state.psgChannels.push_back(askXmChannel(run, "What channel in the XM is the noise PSG "));
    }
}

void createRoleTable(ConversionState& state) {
    if (state.channelCount <= 0) {
        throw Failure(error_code::subscriptOutOfRange, "a role table of no entries");
    }
    state.roleTable.assign(static_cast<std::size_t>(state.channelCount), ChannelRole::unused);
}

void setRole(ConversionState& state, int channel, ChannelRole role) {
    if (channel < 1 || static_cast<std::size_t>(channel) > state.roleTable.size()) {
        throw Failure(error_code::subscriptOutOfRange, "XM channel outside the role table");
    }
    state.roleTable[static_cast<std::size_t>(channel - 1)] = role;
}

std::string onDrumsMessage(const std::string& channelName, int k, int drumChannel) {
    return channelName + std::to_string(k) + " and drums both on channel" + numberText(drumChannel);
}

std::size_t index(int k) { return static_cast<std::size_t>(k - 1); }

const ChipChannel drums{ChannelRole::dac, 0};

std::optional<RoleConflict> fmConflict(const ConversionState& state) {
    for (int k = 1; k <= state.fmCount; ++k) {
        const int channel = state.fmChannels[index(k)];
        const ChipChannel fm{ChannelRole::fm, k};
        if (channel == state.drumChannel) {
            return RoleConflict{fm, drums, channel, onDrumsMessage("FM", k, state.drumChannel)};
        }
        for (int j = 1; j <= state.psgCount; ++j) {
            if (channel != state.psgChannels[index(j)]) continue;
            const bool noise = state.hasNoiseChannel && j == state.psgCount;
            return RoleConflict{fm, {noise ? ChannelRole::noise : ChannelRole::psg, j}, channel,
                                "Channel" + numberText(channel) +
                                    " used for both FM and PSG (not allowed yet)"};
        }
    }
    return std::nullopt;
}

// Each melodic channel against the drums, then against the noise channel;
// the noise channel, the last PSG channel, against the drums after them all.
std::optional<RoleConflict> psgConflict(const ConversionState& state) {
    const ChipChannel noise{ChannelRole::noise, state.psgCount};
    for (int k = 1; k <= state.melodicPsgCount(); ++k) {
        const int channel = state.psgChannels[index(k)];
        const ChipChannel psg{ChannelRole::psg, k};
        if (channel == state.drumChannel) {
            return RoleConflict{psg, drums, channel, onDrumsMessage("PSG", k, state.drumChannel)};
        }
        if (state.hasNoiseChannel && channel == state.psgChannels.back()) {
            return RoleConflict{psg, noise, channel,
                                "Melodic PSG and noise both on channel" + numberText(channel)};
        }
    }
    if (state.hasNoiseChannel && state.psgChannels.back() == state.drumChannel) {
        return RoleConflict{noise, drums, state.drumChannel,
                            onDrumsMessage("PSG", state.psgCount, state.drumChannel)};
    }
    return std::nullopt;
}

// Gives every named XM channel its role once the assignment passes; the
// first conflict ends the run. Without drums the drum channel is 0, which no
// channel equals.
void assignRoles(ConversionState& state) {
    const StepScope step(state.step, location::roles);
    if (const std::optional<RoleConflict> conflict = firstRoleConflict(state)) {
        throw Refusal(conflict->message);
    }
    if (state.hasNoiseChannel) setRole(state, state.psgChannels.back(), ChannelRole::noise);
    if (state.hasDrums) setRole(state, state.drumChannel, ChannelRole::dac);
    for (const std::int16_t channel : state.fmChannels) setRole(state, channel, ChannelRole::fm);
    for (int k = 1; k <= state.melodicPsgCount(); ++k) {
        setRole(state, state.psgChannels[index(k)], ChannelRole::psg);
    }
}

}  // namespace

std::optional<RoleConflict> firstRoleConflict(const ConversionState& state) {
    if (std::optional<RoleConflict> conflict = fmConflict(state)) return conflict;
    return psgConflict(state);
}

void assignChannelRoles(Run& run) {
    // The stage starts at the counts' step, the role table made first; the
    // channels and the roles are steps of their own. None does file work, so
    // only a value failure could show them.
    const StepScope step(run.state.step, location::counts);
    createRoleTable(run.state);
    askCounts(run);
    askChannels(run);
    assignRoles(run.state);
}

}  // namespace smpsforge
