#pragma once
// The demo game's pictures, painted from code.

#include "canvas.hpp"

namespace demo {

inline constexpr int SceneWidth = 1920;
inline constexpr int SceneHeight = 1080;
// The speech box: the width of the logical screen less two 64-unit margins,
// as tall as the space below the text's first line allows.
inline constexpr int SpeechBoxWidth = 832;
inline constexpr int SpeechBoxHeight = 150;

Canvas paintMeadow();     // a sunny day over rolling hills
Canvas paintRoom();       // a warm room with a window on the hills
Canvas paintDusk();       // the hills at sunset
Canvas paintLanterns();   // lanterns rising over a lake at night (the CG)
Canvas paintSpeechBox();  // the translucent speech box

}  // namespace demo
