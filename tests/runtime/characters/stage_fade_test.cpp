// A character hidden in the middle of its fade-in: it fades out from the
// alpha it had reached and is drawn until that alpha is 0, not a frame less.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "runtime/elements/character.hpp"
#include "runtime/ingame/stage.hpp"
#include "suvela2d/core/puppet/puppet.hpp"

namespace ov::runtime {
namespace {

// Frame i; true when the character was drawn (it animates exactly then).
bool drawnIn(Character& c, int i) {
    const double t = 100.0 + i;
    ovCharacterPrepare(c, CharacterFrame{t, 1.0f / 60.0f, 1.0f, nullptr}, false);
    return c.breathe == static_cast<float>((std::sin(t) + 1) / 2);
}

TEST(StageFade, HiddenDuringItsFadeInItIsDrawnUntilItsAlphaIsZero) {
    struct Case {
        int shownFrames;   // frames of fade-in before the hide
        int drawnHidden;   // frames drawn after the hide
    };
    // Float steps of 0.1 up and down again do not meet 0 exactly: from 0.3
    // (three steps up) three steps down leave about 7e-9, still above 0, so
    // the character shows in that frame too. From the full alpha of 1, ten
    // steps down land on 0 exactly.
    const std::vector<Case> cases = {{1, 0}, {2, 1}, {3, 3}, {5, 5}, {7, 7}, {9, 9}, {10, 9}, {12, 9}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.shownFrames);
        Character c("Alice", "m", 4.0f);
        c.puppet = std::make_unique<sv::Puppet>();
        c.postInit();
        c.visible = true;
        int frame = 0;
        for (int i = 0; i < k.shownFrames; ++i) ASSERT_TRUE(drawnIn(c, ++frame));
        c.visible = false;
        int drawn = 0;
        while (drawnIn(c, ++frame)) {
            ++drawn;
            EXPECT_GT(c.alpha, 0.0f);
            ASSERT_LT(drawn, 20);
        }
        EXPECT_EQ(drawn, k.drawnHidden);
        EXPECT_EQ(c.alpha, 0.0f);
        EXPECT_FALSE(drawnIn(c, ++frame));
    }
}

}  // namespace
}  // namespace ov::runtime
