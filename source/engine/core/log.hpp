#pragma once
// Tagged log lines at four levels. Info and warning go to standard output,
// error and fatal to standard error; each line can also be appended to a log
// file. A fatal entry ends the process with status 255 without running any
// destructor.

#include <charconv>
#include <concepts>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ov {

enum class LogLevel { Info, Warning, Error, Fatal };

namespace detail {

template <class T>
std::string toLogText(const T& value) {
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<V, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(value));
    } else if constexpr (std::is_integral_v<V> || std::is_floating_point_v<V>) {
        char buf[64];
        auto res = std::to_chars(buf, buf + sizeof buf, value);
        return std::string(buf, res.ptr);
    } else if constexpr (std::is_enum_v<V>) {
        return toLogText(static_cast<std::underlying_type_t<V>>(value));
    } else if constexpr (requires { { value.toString() } -> std::convertible_to<std::string>; }) {
        return value.toString();
    } else {
        static_assert(sizeof(T) == 0, "no text form for this log argument");
    }
}

}  // namespace detail

// Fills the "%s" placeholders of `format` with `args` in order. A count that
// does not match throws std::invalid_argument (a programming error).
std::string formatLog(std::string_view format, const std::vector<std::string>& args);

class Logger {
public:
    Logger(bool writeToFile, std::string path);
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Without arguments the format is written as it is: a "%" stays literal.
    template <class... Args>
    void info(std::string_view tag, std::string_view format, const Args&... args) {
        log(LogLevel::Info, tag, format, args...);
    }
    template <class... Args>
    void warn(std::string_view tag, std::string_view format, const Args&... args) {
        log(LogLevel::Warning, tag, format, args...);
    }
    template <class... Args>
    void error(std::string_view tag, std::string_view format, const Args&... args) {
        log(LogLevel::Error, tag, format, args...);
    }
    template <class... Args>
    [[noreturn]] void fatal(std::string_view tag, std::string_view format, const Args&... args) {
        log(LogLevel::Fatal, tag, format, args...);
        endProcess();
    }

    // Appends the text and a line feed to the log file and flushes it.
    void writeLogToFile(std::string_view text);
    void openLogFile();

    const std::string& logPath() const { return logPath_; }
    bool writesToFile() const { return writeToFile_; }

    // Builds the full line of one entry: "[tag] info: message" and so on.
    static std::string line(LogLevel level, std::string_view tag, std::string_view message);

private:
    template <class... Args>
    void log(LogLevel level, std::string_view tag, std::string_view format, const Args&... args) {
        if constexpr (sizeof...(Args) == 0) {
            write(level, tag, format);
        } else {
            write(level, tag, formatLog(format, {detail::toLogText(args)...}));
        }
    }
    void write(LogLevel level, std::string_view tag, std::string_view message);
    [[noreturn]] static void endProcess();

    bool fileOpen_ = false;  // never set: the file is reopened for every line
    std::FILE* logFile_ = nullptr;
    std::string logPath_;
    bool writeToFile_;
};

// The process-wide log, created by the first start-up step and destroyed
// explicitly at shut-down (never by a static destructor). Empty in the
// packing mode.
extern std::unique_ptr<Logger>& AppLog;

// Logs through AppLog, creating it (file output off, "applog.log") when it is
// still unset, so that code running before start-up can report too.
Logger& ovLog();

}  // namespace ov
