#pragma once

#include <Poco/Exception.h>

#include <functional>
#include <string>
#include <typeindex>

namespace tarvo::test {

/// One class of an exception family as the tests expect it: its name text and code, a way to
/// throw it with a message, and a test for the class and its subclasses.
struct ExceptionClassCase
{
    std::type_index type;
    const char* name;
    int code;
    std::function<void(const std::string&)> raise;
    std::function<bool(const Poco::Exception&)> isA;
};

template <typename E>
ExceptionClassCase exceptionClass(const char* name, int code)
{
    return {typeid(E), name, code, [](const std::string& message) { throw E(message); },
            [](const Poco::Exception& e) { return dynamic_cast<const E*>(&e) != nullptr; }};
}

} // namespace tarvo::test
