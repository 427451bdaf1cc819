#pragma once
// End-to-end helpers: a virtual X display of the test's own, the game as a
// child process whose output is read while it runs, keys sent from outside
// with xdotool, and screenshots of its window taken with xwd.
//
// Every helper waits for what it expects (a log line, a window, a pixel)
// until a generous deadline, never for a fixed time.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/process.hpp"

namespace ovtest {

using Clock = std::chrono::steady_clock;

// Polls `done` every 20 ms until it holds or `seconds` have passed.
inline bool waitFor(const std::function<bool()>& done, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        if (done()) return true;
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A virtual X server (Xvfb) for one test, at 1920x1080x24, on a display
// number it picks itself.
class VirtualDisplay {
public:
    VirtualDisplay() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = spawn("Xvfb", {"-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1080x24", "-nolisten",
                              "tcp", "-noreset"},
                     "/", {}, nullptr, nullptr, fds[1]);
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (::poll(&p, 1, 30000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool ok() const { return !name_.empty(); }
    const std::string& name() const { return name_; }
    std::string env() const { return "DISPLAY=" + name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// A program running in the background; both streams are collected as they
// come.
class BackgroundProcess {
public:
    BackgroundProcess(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& cwd, const std::vector<std::string>& env) {
        pid_ = spawn(program, args, cwd, env, &outFd_, &errFd_);
        if (pid_ > 0) reader_ = std::thread([this] { readAll(); });
    }
    ~BackgroundProcess() {
        kill();
        if (reader_.joinable()) reader_.join();
    }
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    pid_t pid() const { return pid_; }
    std::string out() const {
        std::lock_guard<std::mutex> lock(m_);
        return out_;
    }
    std::string err() const {
        std::lock_guard<std::mutex> lock(m_);
        return err_;
    }
    bool waitForOutput(const std::string& text, double seconds) const {
        return waitFor([&] { return out().find(text) != std::string::npos; }, seconds);
    }
    bool waitForError(const std::string& text, double seconds) const {
        return waitFor([&] { return err().find(text) != std::string::npos; }, seconds);
    }
    // The exit status once the process has ended (128 + signal when killed).
    std::optional<int> status() {
        reap(false);
        return status_;
    }
    std::optional<int> waitForExit(double seconds) {
        waitFor([&] { return status().has_value(); }, seconds);
        return status_;
    }
    void kill() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            reap(true);
        }
    }

private:
    void reap(bool block) {
        if (pid_ <= 0 || status_) return;
        int w = 0;
        if (::waitpid(pid_, &w, block ? 0 : WNOHANG) == pid_)
            status_ = WIFEXITED(w) ? WEXITSTATUS(w) : 128 + WTERMSIG(w);
    }
    void readAll() {
        drainPipes(outFd_, errFd_, [this](int stream, const char* data, std::size_t n) {
            std::lock_guard<std::mutex> lock(m_);
            (stream == 0 ? out_ : err_).append(data, n);
        });
    }

    pid_t pid_ = -1;
    int outFd_ = -1, errFd_ = -1;
    std::optional<int> status_;
    mutable std::mutex m_;
    std::string out_, err_;
    std::thread reader_;
};

// A tool of the display (xdotool, xwd) run to its end.
inline ProcessResult runOnDisplay(const VirtualDisplay& display, const std::string& tool,
                                  const std::vector<std::string>& args) {
    std::string path = tool;
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
        if (::access((std::string(dir) + tool).c_str(), X_OK) == 0) {
            path = std::string(dir) + tool;
            break;
        }
    return runProcess(path, args, "/", {display.env()});
}

// The first window whose title is `title`, waited for; empty when none came.
inline std::string findWindow(const VirtualDisplay& display, const std::string& title, double seconds) {
    std::string id;
    waitFor(
        [&] {
            ProcessResult r = runOnDisplay(display, "xdotool", {"search", "--name", "^" + title + "$"});
            std::istringstream lines(r.out);
            std::getline(lines, id);
            return !id.empty();
        },
        seconds);
    return id;
}

// Key presses through the XTEST extension, delivered to the focused window.
// Keys are X keysym names ("space", "Down", "Control_L").
inline void keyDown(const VirtualDisplay& display, const std::string& key) {
    runOnDisplay(display, "xdotool", {"keydown", key});
}
inline void keyUp(const VirtualDisplay& display, const std::string& key) {
    runOnDisplay(display, "xdotool", {"keyup", key});
}
inline void focusWindow(const VirtualDisplay& display, const std::string& window) {
    runOnDisplay(display, "xdotool", {"windowfocus", "--sync", window});
}

}  // namespace ovtest
