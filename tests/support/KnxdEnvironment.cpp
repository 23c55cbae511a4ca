// The gtest side of the knxd peer, kept apart so that the benchmark programs use the peer
// without GoogleTest.

#include "support/KnxdNamespace.h"

#include <gtest/gtest.h>

#include <memory>

namespace tarvo::test {

class KnxdNamespace::Environment : public ::testing::Environment
{
public:
    void SetUp() override { enterOwnNetworkNamespace(); }
};

bool KnxdNamespace::registerEnvironment()
{
    // gtest owns its environments.
    ::testing::AddGlobalTestEnvironment(std::make_unique<Environment>().release());
    return true;
}

} // namespace tarvo::test
