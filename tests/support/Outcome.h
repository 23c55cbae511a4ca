#pragma once

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeindex>
#include <utility>

namespace tarvo::test {

/// How a call ended: the dynamic class, code, message and display text of the Poco::Exception
/// it threw, or void and code 0 when it returned.
struct Outcome
{
    Outcome() = default;
    Outcome(std::type_index type, int code, std::string message = {}, std::string text = {})
        : type(type), code(code), message(std::move(message)), text(std::move(text))
    {
    }

    std::type_index type = typeid(void);
    int code = 0;
    std::string message;
    std::string text;
};

inline Outcome outcomeOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const Poco::Exception& e)
    {
        return {typeid(e), e.code(), e.message(), e.displayText()};
    }
    return {};
}

/// Expects the class, code and message of `expected`; a mismatch shows the display text.
inline void expectOutcome(const Outcome& actual, const Outcome& expected)
{
    EXPECT_EQ(actual.type, expected.type) << actual.text;
    EXPECT_EQ(actual.code, expected.code);
    EXPECT_EQ(actual.message, expected.message);
}

} // namespace tarvo::test
