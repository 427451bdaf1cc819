#include "engine/core/log.hpp"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "engine/core/undestroyed.hpp"

namespace ov {

namespace {
// A line may still be written while exit() runs other static destructors.
constinit Undestroyed<std::unique_ptr<Logger>> appLogHolder;
}  // namespace

std::unique_ptr<Logger>& AppLog = appLogHolder.value;

Logger& ovLog() {
    if (!AppLog) AppLog = std::make_unique<Logger>(false, "applog.log");
    return *AppLog;
}

std::string formatLog(std::string_view format, const std::vector<std::string>& args) {
    std::string out;
    out.reserve(format.size() + 32);
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // Only the pair %s is a placeholder; a % before anything else is copied. Inserted
        // arguments are not scanned again, so a %s inside one stays as text. The format "%s of %s"
        // with 1 and 2 gives "1 of 2".
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            if (next >= args.size())
                throw std::invalid_argument("log format has more placeholders than arguments: " +
                                            std::string(format));
            out += args[next++];
            ++i;
        } else {
            out += format[i];
        }
    }
    if (next != args.size())
        throw std::invalid_argument("log format has fewer placeholders than arguments: " +
                                    std::string(format));
    return out;
}

Logger::Logger(bool writeToFile, std::string path)
    : logPath_(std::move(path)), writeToFile_(writeToFile) {
    if (writeToFile_) openLogFile();
}

Logger::~Logger() {
    if (logFile_) std::fclose(logFile_);
}

void Logger::openLogFile() {
    // Closing the previous handle keeps repeated opening from leaking files; append mode preserves
    // the earlier entries.
    if (logFile_) std::fclose(logFile_);
    logFile_ = std::fopen(logPath_.c_str(), "a");
    if (!logFile_)
        throw std::system_error(errno, std::generic_category(), "cannot open log file '" + logPath_ + "'");
}

void Logger::writeLogToFile(std::string_view text) {
    if (!fileOpen_) openLogFile();
    if (std::fwrite(text.data(), 1, text.size(), logFile_) != text.size() || std::fputc('\n', logFile_) == EOF ||
        std::fflush(logFile_) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot write log file '" + logPath_ + "'");
}

std::string Logger::line(LogLevel level, std::string_view tag, std::string_view message) {
    // Indexed by the numeric value of LogLevel, so the order must match the enum.
    static constexpr std::string_view names[] = {"info", "warning", "error", "fatal"};
    std::string out;
    out.reserve(tag.size() + message.size() + 16);
    out += '[';
    out += tag;
    out += "] ";
    out += names[static_cast<int>(level)];
    out += ": ";
    out += message;
    return out;
}

void Logger::write(LogLevel level, std::string_view tag, std::string_view message) {
    std::string text = line(level, tag, message);
    std::FILE* stream = (level == LogLevel::Info || level == LogLevel::Warning) ? stdout : stderr;
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
    if (writeToFile_) writeLogToFile(text);
}

void Logger::endProcess() {
    // _Exit need not flush the standard streams, so buffered entries, even the fatal one, could be
    // lost without this.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(-1);
}

}  // namespace ov
