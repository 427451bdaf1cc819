/*
 * Turns an exception into lines of text and draws them around a common anchor. ovSetException
 * splits the message at line feeds and fills two parallel vectors, the text of each line and its
 * offset; ovRenderException only reads them, so measuring happens once while drawing repeats.
 * Neither shows anything while GameFont is unset.
 */
#include "engine/core/err.hpp"

#include "engine/core/strings.hpp"
#include "engine/math/camera.hpp"
#include "engine/render/texture/font.hpp"

namespace ov {
namespace {

std::vector<std::u32string> messages;
std::vector<svmath::vec2> offsets;

constexpr std::int32_t ExceptionFontSize = 20;

}  // namespace

void ovSetException(const std::exception& exception) {
    // A second exception replaces the first screen instead of stacking on it.
    messages.clear();
    offsets.clear();
    if (!GameFont) return;
    // Set before the metrics and widths are read; ovRenderException sets no size itself.
    GameFont->setSize(ExceptionFontSize);
    const float lineHeight = GameFont->getMetrics().y;

    const std::string_view message = exception.what();
    std::size_t start = 0;
    for (std::size_t line = 0;; ++line) {
        const std::size_t end = message.find('\n', start);
        // For the last line end is npos, and substr cuts the oversized count at the end of the
        // text. An empty message still yields one empty line.
        messages.push_back(ovToEngineString(message.substr(start, end - start)));
        const float width = GameFont->measure(messages.back()).x;
        // The first line sits 10 pixels above the anchor, each further line
        // i line heights below it.
        const float y = line == 0 ? -10.0f : static_cast<float>(line) * lineHeight;
        offsets.emplace_back(-width / 2, y);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
}

void ovRenderException() {
    if (!GameFont) return;
    const svmath::vec4 white(1, 1, 1, 1);
    const float lineHeight = GameFont->getMetrics().y;
    const svmath::vec2 anchor(static_cast<float>(cameraTargetWidth / 2),
                              static_cast<float>(cameraTargetHeight / 2) - 1.5f * lineHeight);
    for (std::size_t i = 0; i < messages.size(); ++i) GameFont->draw(messages[i], anchor + offsets[i], white);
    static const std::u32string version = ovToEngineString("v. " + std::string(ovEngineVersion));
    GameFont->draw(version, svmath::vec2(8, 8), white);
    GameFont->flush();
}

const std::vector<std::u32string>& ovExceptionLines() { return messages; }
const std::vector<svmath::vec2>& ovExceptionOffsets() { return offsets; }

}  // namespace ov
