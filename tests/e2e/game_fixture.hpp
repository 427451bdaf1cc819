#pragma once
// The game mode of the real executable on a virtual display of the test's
// own: content written into a temporary folder, packed with --compile, and
// the game started there.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bind/image.hpp"
#include "support/display.hpp"
#include "support/temp_dir.hpp"
#include "support/xwd.hpp"

namespace ovtest {

// A PNG of one colour.
inline std::string solidPng(int width, int height, Rgb c) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = static_cast<std::uint8_t>(c.r);
        pixels[i + 1] = static_cast<std::uint8_t>(c.g);
        pixels[i + 2] = static_cast<std::uint8_t>(c.b);
        pixels[i + 3] = 255;
    }
    std::vector<std::uint8_t> png = bind::encodePNG(pixels, width, height, 4);
    return std::string(png.begin(), png.end());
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
    // A press the game did not see changes nothing on screen; it is tried
    // once more.
    template <class Pred>
    bool press(const std::string& key, Pred effect) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            keyDown(display, key);
            const auto s = waitScreen(effect, 30);
            keyUp(display, key);
            if (s && effect(*s)) {
                // The release is seen before the next press.
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                return true;
            }
        }
        return false;
    }

    VirtualDisplay display;
    TempDir dir;
    std::unique_ptr<BackgroundProcess> game;
    std::string win;
};

}  // namespace ovtest
