#pragma once

#include "support/OctetStrings.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <string>

namespace tarvo {
namespace test {

/// Runs f and expects a Poco::Exception of type E whose message is `message`.
template <typename E = Poco::Exception, typename F>
void expectPocoFailure(F&& f, const std::string& message)
{
    try
    {
        f();
        ADD_FAILURE() << "expected failure \"" << message << "\"";
    }
    catch (const E& e)
    {
        EXPECT_EQ(e.message(), message);
    }
}

} // namespace test
} // namespace tarvo
