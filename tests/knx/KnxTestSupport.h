#pragma once

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tarvo {
namespace knx {
namespace test {

// Runs f and checks that it throws a Poco::Exception of type E with exactly this message and code 0.
template <typename E = Poco::Exception, typename F>
void expectFailure(F&& f, const std::string& text)
{
    try
    {
        f();
        ADD_FAILURE() << "expected \"" << text << "\"";
    }
    catch (const Poco::Exception& e)
    {
        EXPECT_NE(dynamic_cast<const E*>(&e), nullptr) << "unexpected " << e.displayText();
        EXPECT_EQ(e.message(), text);
        EXPECT_EQ(e.code(), 0);
    }
}

// For every value below limit: predicate(value) holds exactly when value is in expected.
template <typename Predicate>
void expectExactSet(Predicate&& predicate, const std::set<unsigned int>& expected, unsigned int limit)
{
    for (unsigned int code = 0; code < limit; ++code)
        EXPECT_EQ(predicate(code), expected.count(code) == 1) << std::hex << "0x" << code;
}

} // namespace test
} // namespace knx
} // namespace tarvo
