#pragma once
// The one exception base class of the project. Every tree may throw it (or a
// class derived from it): it carries the message, the position of the throw
// and an optional nested cause. what() is the message alone, because log lines
// and the exception screen show only the message.

#include <exception>
#include <source_location>
#include <string>
#include <utility>

namespace bind {

class Exception : public std::exception {
public:
    explicit Exception(std::string message,
                       std::source_location where = std::source_location::current())
        : message_(std::move(message)), where_(where) {}

    Exception(std::string message, std::exception_ptr cause,
              std::source_location where = std::source_location::current())
        : message_(std::move(message)), where_(where), cause_(std::move(cause)) {}

    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const noexcept { return message_; }
    const std::source_location& where() const noexcept { return where_; }
    const std::exception_ptr& cause() const noexcept { return cause_; }

private:
    std::string message_;
    std::source_location where_;
    std::exception_ptr cause_;
};

}  // namespace bind
