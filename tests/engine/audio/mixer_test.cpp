// The mixer's gains: the main channel's three names, channel gains scaled by
// the main gain, and the limits of every stored value.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/audio/mixer.hpp"

namespace {

// Checks gain arithmetic by calling the mixer's free functions and comparing what they return, or
// what they leave in ov::mainGain and ov::channelGains. Those values outlive a single test, so the
// fixture resets the mixer before and after each one.
class Mixer : public ::testing::Test {
protected:
    void SetUp() override { ov::ovMixerReset(); }
    void TearDown() override { ov::ovMixerReset(); }
};

TEST_F(Mixer, MainChannelHasThreeNamesAndUnknownChannelsFollowIt) {
    ov::ovMixerSetGain(0.5f);
    for (const char* name : {"", "Main", "main", "no such channel"}) {
        EXPECT_EQ(ov::ovMixerGetGainFor(name), 0.5f) << '"' << name << '"';
    }
    for (const char* name : {"", "Main", "main"}) {
        // Setting through an alias has to write mainGain itself and must not add a channel entry
        // under that name.
        ov::ovMixerSetGain(name, 0.25f);
        EXPECT_EQ(ov::mainGain, 0.25f) << '"' << name << '"';
        EXPECT_FALSE(ov::ovMixerHasChannel(name));
    }
    EXPECT_TRUE(ov::ovMixerChannels().empty());
}

TEST_F(Mixer, ChannelGainIsScaledByTheMainGain) {
    ov::ovMixerSetGain("voice", 0.5f);
    ov::ovMixerSetGain(0.5f);
    EXPECT_TRUE(ov::ovMixerHasChannel("voice"));
    // 0.5 * 0.5 is exact in binary, so plain equality is enough.
    EXPECT_EQ(ov::ovMixerGetGainFor("voice"), 0.25f);
    // The main gain changes after the channel was set, so the lookup must follow the current main
    // gain and the channel's own 0.5 must survive.
    ov::ovMixerSetGain(1.0f);
    EXPECT_EQ(ov::ovMixerGetGainFor("voice"), 0.5f);
    EXPECT_FALSE(ov::ovMixerHasChannel("Voice"));  // names are exact
}

TEST_F(Mixer, StoredGainsAreLimitedToZeroAndOne) {
    struct Case {
        float given, stored;
    };
    for (Case c : {Case{1.5f, 1.0f}, Case{-1.0f, 0.0f}, Case{0.3f, 0.3f}, Case{INFINITY, 1.0f}}) {
        ov::ovMixerSetGain(c.given);
        EXPECT_EQ(ov::mainGain, c.stored) << c.given;
        ov::ovMixerSetGain("sfx", c.given);
        EXPECT_EQ(ov::channelGains.at("sfx"), c.stored) << c.given;
    }
}

TEST_F(Mixer, CreateChannelResetsItsGainToOne) {
    ov::ovMixerCreateChannel("music");
    EXPECT_EQ(ov::channelGains.at("music"), 1.0f);
    ov::ovMixerSetGain("music", 0.2f);
    // Creating an existing channel again discards its 0.2 and leaves one entry.
    ov::ovMixerCreateChannel("music");
    EXPECT_EQ(ov::channelGains.at("music"), 1.0f);
    ov::ovMixerCreateChannel("sfx");
    EXPECT_THAT(ov::ovMixerChannels(), ::testing::UnorderedElementsAre("music", "sfx"));
}

}  // namespace
