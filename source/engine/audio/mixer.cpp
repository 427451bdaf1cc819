/*
 * Keeps one main gain and a map of named channel gains, and combines them only when a gain is
 * asked for. A change of the main gain therefore affects every later query without touching the
 * stored channel values.
 */
#include "engine/audio/mixer.hpp"

namespace ov {

float mainGain = 1.0f;
std::unordered_map<std::string, float, MixerKeyHash, std::equal_to<>> channelGains;

namespace {

bool isMainChannel(std::string_view name) { return name.empty() || name == "Main" || name == "main"; }

// A NaN value stays NaN; the bounds win otherwise.
float clampGain(float gain) {
    float t = gain < 0.0f ? 0.0f : gain;
    return t > 1.0f ? 1.0f : t;
}

}  // namespace

float ovMixerGetGainFor(std::string_view channel) {
    if (isMainChannel(channel)) return mainGain;
    auto it = channelGains.find(channel);
    // An unknown channel follows the main gain, so sounds may name a channel before it is created.
    if (it == channelGains.end()) return mainGain;
    // A channel at 0.5 under a main gain of 0.5 gives 0.25.
    return clampGain(it->second * mainGain);
}

void ovMixerSetGain(float gain) { mainGain = clampGain(gain); }

void ovMixerSetGain(std::string_view channel, float gain) {
    if (isMainChannel(channel)) {
        ovMixerSetGain(gain);
        return;
    }
    auto it = channelGains.find(channel);
    // The 0 is a placeholder, overwritten by the next line.
    if (it == channelGains.end()) it = channelGains.emplace(std::string(channel), 0.0f).first;
    it->second = clampGain(gain);
}

void ovMixerCreateChannel(std::string_view name) { channelGains.insert_or_assign(std::string(name), 1.0f); }

bool ovMixerHasChannel(std::string_view name) { return channelGains.find(name) != channelGains.end(); }

std::vector<std::string> ovMixerChannels() {
    std::vector<std::string> names;
    names.reserve(channelGains.size());
    for (const auto& [name, gain] : channelGains) names.push_back(name);
    return names;
}

void ovMixerReset() {
    mainGain = 1.0f;
    channelGains.clear();
}

}  // namespace ov
