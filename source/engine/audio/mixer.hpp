#pragma once
// The mixer: a main gain and named channel gains that sounds and music
// multiply into their OpenAL gain. The names "", "Main" and "main" all mean
// the main channel. Used on the main thread only.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ov {

struct MixerKeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
        return std::hash<std::string_view>{}(s);
    }
};

extern float mainGain;  // 1.0 at start
extern std::unordered_map<std::string, float, MixerKeyHash, std::equal_to<>> channelGains;

// The effective gain of a channel: mainGain for the main channel and for a
// channel that does not exist, else the channel's gain times mainGain,
// limited to [0, 1].
float ovMixerGetGainFor(std::string_view channel);
// mainGain = gain limited to [0, 1].
void ovMixerSetGain(float gain);
// The main channel's names set mainGain; any other name sets (and creates)
// that channel. The value is limited to [0, 1].
void ovMixerSetGain(std::string_view channel, float gain);
// The channel's gain becomes 1.0, also when it existed.
void ovMixerCreateChannel(std::string_view name);
bool ovMixerHasChannel(std::string_view name);
// The channel names, in the map's order.
std::vector<std::string> ovMixerChannels();

// Back to the start-up state (mainGain 1.0, no channels), for tests.
void ovMixerReset();

}  // namespace ov
