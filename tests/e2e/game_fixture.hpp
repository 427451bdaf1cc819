#pragma once
// The game mode of the real executable on a virtual display of the test's
// own: content written into a temporary folder, packed with --compile, and
// the game started there.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bind/image.hpp"
#include "support/display.hpp"
#include "support/temp_dir.hpp"
#include "support/xwd.hpp"

namespace ovtest {

// A PNG whose pixel (x, y) is colour(x, y), with alpha alpha(x, y).
template <class Colour, class Alpha>
std::string imagePng(int width, int height, Colour colour, Alpha alpha) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb c = colour(x, y);
            const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
            pixels[i] = static_cast<std::uint8_t>(c.r);
            pixels[i + 1] = static_cast<std::uint8_t>(c.g);
            pixels[i + 2] = static_cast<std::uint8_t>(c.b);
            pixels[i + 3] = static_cast<std::uint8_t>(alpha(x, y));
        }
    std::vector<std::uint8_t> png = bind::encodePNG(pixels, width, height, 4);
    return std::string(png.begin(), png.end());
}

// A PNG of one opaque colour.
inline std::string solidPng(int width, int height, Rgb c) {
    return imagePng(width, height, [c](int, int) { return c; }, [](int, int) { return 255; });
}

// Writes a screenshot as PNG (to look at what a failing test saw).
inline void savePng(const Screenshot& s, const std::string& path) {
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x) {
            const Rgb c = s.at(x, y);
            rgb.insert(rgb.end(), {std::uint8_t(c.r), std::uint8_t(c.g), std::uint8_t(c.b)});
        }
    bind::writeImageFile(path, rgb, s.width(), s.height(), 3);
}

inline bool bright(const Rgb& c) { return c.r > 200 && c.g > 200 && c.b > 200; }
inline bool yellow(const Rgb& c) { return c.r > 200 && c.g > 200 && c.b < 90; }

// Text pixels of the speech box (window pixels of the 960x540 game) that
// differ between two screenshots; every pixel when their sizes differ.
// Characters on stage breathe and blink all the time: only the text tells
// that a key was seen.
inline int textChanged(const Screenshot& a, const Screenshot& b) {
    if (a.width() != b.width() || a.height() != b.height()) return a.width() * a.height();
    int n = 0;
    for (int y = 400; y < 530; y += 2)
        for (int x = 90; x < 870; x += 2)
            if (bright(a.at(x, y)) != bright(b.at(x, y))) ++n;
    return n;
}

// The rows [top, bottom) and columns [left, right) of the pixels in a
// rectangle that satisfy `pred`; empty (top == bottom) when none does.
struct InkBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return top >= bottom; }
    int height() const { return bottom - top; }
};
template <class Pred>
InkBox inkBox(const Screenshot& s, int x0, int y0, int w, int h, Pred pred) {
    InkBox box{x0 + w, y0 + h, x0, y0};
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            if (pred(s.at(x, y))) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x + 1);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y + 1);
            }
    if (box.right <= box.left) return InkBox{};
    return box;
}

// Rows from `top` down with at least one bright pixel, in bands of
// consecutive rows: one band per line of text.
inline int brightBands(const Screenshot& s, int top) {
    int bands = 0;
    bool inBand = false;
    for (int y = top; y < s.height(); ++y) {
        const bool lit = s.count(0, y, s.width(), 1, bright) > 0;
        if (lit && !inBand) ++bands;
        inBand = lit;
    }
    return bands;
}

// Lines of a text that contain `needle`, in order.
inline std::vector<std::string> linesWith(const std::string& text, const std::string& needle) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.find(needle) != std::string::npos) out.push_back(line);
    return out;
}

class GameTest : public ::testing::Test {
protected:
    // Generous: the asan build on a software renderer starts slowly.
    static constexpr double deadline = 90;

    void SetUp() override { ASSERT_TRUE(display.ok()) << "Xvfb did not start"; }

    // Packs the folder `name` of the temporary folder into ovpak/.
    void pack(const std::string& name) {
        ProcessResult r = runProcess(orvandelPath(), {"--compile", name}, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
    }

    void start() {
        game = std::make_unique<BackgroundProcess>(orvandelPath(), std::vector<std::string>{}, dir.path(),
                                                   std::vector<std::string>{display.env()});
        ASSERT_GT(game->pid(), 0);
    }

    // Starts the game on the packed content and waits for its story to
    // start and for its window, titled `title`, which gets the keyboard.
    void launch(const std::string& title) {
        start();
        ASSERT_TRUE(game->waitForOutput("[Runtime] info: Game started...\n", deadline)) << game->out() << game->err();
        win = window(title);
        ASSERT_FALSE(win.empty()) << "no window titled " << title;
    }

    std::string window(const std::string& title) {
        std::string id = findWindow(display, title, deadline);
        if (!id.empty()) focusWindow(display, id);
        if (std::getenv("OV_E2E_DEBUG")) {
            auto f = runOnDisplay(display, "xdotool", {"getwindowfocus"});
            std::fprintf(stderr, "window %s focus %s (%s)\n", id.c_str(), f.out.c_str(), f.err.c_str());
        }
        return id;
    }

    std::optional<Screenshot> shot() { return screenshot(display, win); }

    template <class Pred>
    std::optional<Screenshot> waitScreen(Pred pred, double seconds = deadline) {
        return waitForScreen(display, win, pred, seconds);
    }

    // Holds the key down until the screen shows its effect, then lets it go.
    // The player reads the keyboard once a frame and acts on a key that is
    // down in this frame and was up in the last: a press whose frame never
    // came, or that followed a release the player did not see (a loaded
    // machine draws a frame in far more than the pause below), changes
    // nothing on screen and is tried again, so it is seen in the end.
    template <class Pred>
    bool press(const std::string& key, Pred effect) {
        return pressKeys({key}, effect, 20, 3);
    }

    // The keys pressed in the order given (each one's frame comes no later
    // than the next one's) and held together until the effect shows or
    // `seconds` pass; released in reverse order. Tried `attempts` times.
    template <class Pred>
    bool pressKeys(const std::vector<std::string>& keys, Pred effect, double seconds, int attempts = 1) {
        for (int attempt = 0; attempt < attempts; ++attempt) {
            for (const std::string& k : keys) keyDown(display, k);
            const auto s = waitScreen(effect, seconds);
            for (auto k = keys.rbegin(); k != keys.rend(); ++k) keyUp(display, *k);
            // Usually the release is seen before the next press; when it is
            // not, that press shows no effect and is tried again.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            if (s && effect(*s)) return true;
        }
        return false;
    }

    // Presses the key until the game ends (a press may come before the
    // release of the last one was seen); its exit status, none when it
    // still runs after the deadline.
    std::optional<int> pressUntilExit(const std::string& key) {
        const auto until = Clock::now() + std::chrono::duration<double>(deadline);
        while (Clock::now() < until) {
            keyDown(display, key);
            const auto status = game->waitForExit(5);
            keyUp(display, key);
            if (status) return status;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        return game->status();
    }

    VirtualDisplay display;
    TempDir dir;
    std::unique_ptr<BackgroundProcess> game;
    std::string win;
};

}  // namespace ovtest
