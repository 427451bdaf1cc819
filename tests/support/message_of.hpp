#pragma once
// The message of the exception of type E (or derived) a call throws, or
// "no exception" when it returns; other exceptions pass through.

#include <exception>
#include <functional>
#include <string>

namespace ovtest {

template <class E = std::exception>
std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "no exception";
}

}  // namespace ovtest
