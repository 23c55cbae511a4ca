// The knxd peer fixture itself: what it builds and that it leaves nothing behind.

#include "support/KnxdNamespace.h"
#include "support/ProgramRun.h"

#include <Poco/File.h>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace tarvo::test;

namespace {

// True if the ip tool exits with 0. It looks only in the namespace of this program, so links moved
// to the peer aren't seen.
bool linkExists(const std::string& name)
{
    return runProgram("ip", {"link", "show", name}, std::chrono::seconds(20)).status == 0;
}

} // namespace

TEST(KnxdNamespace, BuildsItsLinksAndLeavesNothingBehind)
{
    // The process id in the name keeps parallel runs apart and lets the test work out the names
    // itself.
    const std::string peerNamespace = "knxd-" + std::to_string(::getpid());
    // The second round builds the same names again, which would clash with leftovers of the first.
    for (int round = 0; round < 2; ++round)
    {
        {
            // The inner block ends the peer's life before the checks below look for remains.
            KnxdNamespace peer(2);
            TARVO_REQUIRE_KNXD(peer);
            EXPECT_EQ(peer.peerNamespace(), peerNamespace);
            EXPECT_TRUE(Poco::File("/run/netns/" + peerNamespace).exists());
            ASSERT_EQ(peer.links().size(), 2u);
            EXPECT_EQ(peer.link(1).localAddress, "10.200.1.1");
            EXPECT_EQ(peer.link(1).peerAddress, "10.200.1.2");
            // Local names go up in steps of two: link 0 has kv0, link 1 has kv2.
            EXPECT_EQ(peer.link(1).localName, "kv2-" + std::to_string(::getpid()));
            EXPECT_EQ(peer.serverAddress(), "10.200.0.2");
            EXPECT_TRUE(linkExists(peer.link(0).localName));
            EXPECT_TRUE(linkExists(peer.link(1).localName));
            EXPECT_FALSE(linkExists(peer.link(0).peerName)) << "the peer's end lives in the peer namespace";
        }
        EXPECT_FALSE(Poco::File("/run/netns/" + peerNamespace).exists()) << "round " << round;
        EXPECT_FALSE(linkExists("kv0-" + std::to_string(::getpid())));
        EXPECT_FALSE(linkExists("kv2-" + std::to_string(::getpid())));
    }
}
