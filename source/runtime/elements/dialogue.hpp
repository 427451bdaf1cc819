#pragma once
// The speech box's line: speaker, text, how much of it is revealed, and the
// options of a question.

#include <cstdint>
#include <string>
#include <vector>

#include "svmath/linalg.hpp"

namespace ov::runtime {

class DialogueRenderer {
public:
    DialogueRenderer() = default;
    virtual ~DialogueRenderer() = default;

    virtual void push(const std::string& name, const std::string& text);
    virtual void pushQuestions(const std::string& question, const std::vector<std::string>& options);
    virtual void setSpeed(float speed);
    virtual float getSpeed() const { return speed_; }
    virtual const std::string& getSpeaker() const { return speaker_; }
    virtual bool getSpeakerAlwaysSpeaks() const { return false; }
    virtual bool isDone() const { return done_; }
    virtual bool isQuestion() const { return !options_.empty(); }
    virtual void skip();
    virtual void selNext();
    virtual void selPrev();
    virtual std::int64_t selToLua() const { return selection_ + 1; }
    virtual void update();
    virtual void drawFormatted(svmath::vec2 position, const std::u32string& text, svmath::vec4 color);
    virtual void draw(svmath::vec2 position);

private:
    std::u32string text_;
    std::u32string speakerText_;
    std::vector<std::u32string> options_;
    std::string speaker_;
    bool done_ = false;
    std::int64_t cursor_ = 0;
    std::int64_t selection_ = 0;
    float speed_ = 1.0f;
    std::int64_t timer_ = 0;
    std::int64_t ticksPerCharacter_ = 4;
};

}  // namespace ov::runtime
