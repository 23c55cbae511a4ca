/*
 * Checks how linked protocol layers pass calls to each other, using layers that only record which
 * hook ran. The tests link layers with setUpperLayer, call one end and compare the log, so both
 * the hooks reached and their order count. A layer's own hooks stay out of the log when the call
 * starts at it.
 */
#include "access/ip/details/KnxNetIpPacket.h"
#include "access/ip/tunneling/details/KnxNetIpLayer.h"
#include "access/ip/tunneling/details/TunnelingConnector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace tarvo::access;

namespace {

/// A layer that writes every hook call into a shared log as "<name>.<hook>".
class RecordingLayer : public KnxNetIpLayer
{
public:
    RecordingLayer(KnxNetIpConnector& connector, std::string name, std::vector<std::string>& log)
        : KnxNetIpLayer(connector), _name(std::move(name)), _log(log)
    {
    }

    void close() override { _log.push_back(_name + ".close"); }
    void sendKnxNetIpFrame(const std::vector<std::uint8_t>&) override { _log.push_back(_name + ".send"); }
    void onRcvdKnxNetIpFrame(std::shared_ptr<KnxNetIpPacket>) override { _log.push_back(_name + ".received"); }
    void onTerminate() override { _log.push_back(_name + ".terminate"); }

private:
    std::string _name;
    // Shared by the layers of a test, so the entries show the order of calls across layers; the
    // vector must outlive them.
    std::vector<std::string>& _log;
};

class KnxNetIpLayerChain : public ::testing::Test
{
protected:
    std::shared_ptr<RecordingLayer> layer(const std::string& name)
    {
        return std::make_shared<RecordingLayer>(connector, name, log);
    }

    TunnelingConnector connector;
    std::vector<std::string> log;
};

} // namespace

TEST_F(KnxNetIpLayerChain, LonelyLayerDropsAndSendsNothing)
{
    auto alone = layer("alone");
    alone->routeUpperLayer(std::make_shared<KnxNetIpPacket>());
    alone->sendLowerLayer({0x06});
    alone->terminate();
    EXPECT_TRUE(log.empty());
}

TEST_F(KnxNetIpLayerChain, FramesGoToTheNeighbours)
{
    auto bottom = layer("bottom");
    auto top = layer("top");
    KnxNetIpLayer::setUpperLayer(bottom, top);
    top->sendLowerLayer({0x06});
    bottom->routeUpperLayer(std::make_shared<KnxNetIpPacket>());
    EXPECT_EQ(log, (std::vector<std::string>{"bottom.send", "top.received"}));

    log.clear();
    // This drops the only owning pointer, which works because the link from bottom does not keep
    // top alive.
    top.reset();
    bottom->routeUpperLayer(std::make_shared<KnxNetIpPacket>());
    EXPECT_TRUE(log.empty()) << "a released layer is skipped";
}

TEST_F(KnxNetIpLayerChain, TerminateWalksBothWays)
{
    auto bottom = layer("bottom");
    auto middle = layer("middle");
    auto top = layer("top");
    KnxNetIpLayer::setUpperLayer(bottom, middle);
    KnxNetIpLayer::setUpperLayer(middle, top);

    // Nothing lies below bottom, so no close is logged; the layers above terminate from the top
    // down.
    bottom->terminate();
    EXPECT_EQ(log, (std::vector<std::string>{"top.terminate", "middle.terminate"}));

    log.clear();
    // Nothing lies above top, so only the closes below it appear, nearest layer first.
    top->terminate();
    EXPECT_EQ(log, (std::vector<std::string>{"middle.close", "bottom.close"}));
}
