#include "runtime/elements/dialogue.hpp"

#include "engine/core/strings.hpp"
#include "engine/render/texture/font.hpp"

namespace ov::runtime {

void DialogueRenderer::push(const std::string& name, const std::string& text) {
    std::u32string t = ovToEngineString(text);
    speakerText_ = ovToEngineString(name);
    speaker_ = name;
    text_ = std::move(t);
    done_ = text_.empty();
    cursor_ = 0;
    options_.clear();
}

void DialogueRenderer::pushQuestions(const std::string& question, const std::vector<std::string>& options) {
    std::vector<std::u32string> converted;
    for (const std::string& o : options) converted.push_back(ovToEngineString(o));
    text_ = ovToEngineString(question);
    speakerText_.clear();
    speaker_.clear();
    done_ = false;
    cursor_ = 0;
    options_ = std::move(converted);
    selection_ = 0;
}

void DialogueRenderer::setSpeed(float speed) { speed_ = speed <= 0 ? 1.0f : speed; }

void DialogueRenderer::skip() {
    done_ = true;
    const auto last = static_cast<std::int64_t>(text_.size()) - 1;
    if (cursor_ < last) cursor_ = last;
}

void DialogueRenderer::selNext() {
    if (selection_ + 1 < static_cast<std::int64_t>(options_.size())) ++selection_;
}

void DialogueRenderer::selPrev() {
    if (selection_ > 0) --selection_;
}

void DialogueRenderer::update() {
    if (text_.empty()) return;
    const float wait = static_cast<float>(ticksPerCharacter_) / speed_;
    if (wait > static_cast<float>(timer_)) {
        ++timer_;
        return;
    }
    timer_ = 0;
    if (cursor_ + 1 > static_cast<std::int64_t>(text_.size())) {
        done_ = true;
        return;
    }
    ++cursor_;
}

void DialogueRenderer::drawFormatted(svmath::vec2 position, const std::u32string& text, svmath::vec4 color) {
    GameFont->draw(text, position, color, svmath::vec4(0, 0, 0, 1));
}

void DialogueRenderer::draw(svmath::vec2 position) {
    GameFont->setSize(20);
    if (text_.empty()) return;
    const std::u32string revealed = text_.substr(0, static_cast<std::size_t>(cursor_));
    drawFormatted(position, revealed, svmath::vec4(1));
    if (isQuestion() && done_) {
        float h = GameFont->measure(revealed).y;
        for (std::size_t i = 0; i < options_.size(); ++i) {
            const bool selected = static_cast<std::int64_t>(i) == selection_;
            drawFormatted(svmath::vec2(position.x + 64, position.y + h), (selected ? U"> " : U"  ") + options_[i],
                          selected ? svmath::vec4(1, 1, 0, 1) : svmath::vec4(1));
            h += GameFont->measure(options_[i]).y;
        }
    }
    if (!speakerText_.empty())
        GameFont->draw(speakerText_, svmath::vec2(position.x - 16, position.y - 28), svmath::vec4(1),
                       svmath::vec4(0, 0, 0, 1));
    GameFont->flush();
}

}  // namespace ov::runtime
