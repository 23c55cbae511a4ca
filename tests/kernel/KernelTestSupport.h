/*
 * Gives kernel tests a protocol layer whose transmit and receive behaviour a test supplies as
 * functions, and a shortcut that wraps raw bytes in a shared KNX packet. A call is counted before
 * the test's function runs, so a function that throws still leaves its call counted.
 */
#pragma once

#include "access/core/KnxPacket.h"
#include "kernel/core/ProtocolLayer.h"
#include "kernel/core/ProtocolPacket.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace tarvo::test {

/// A kernel layer whose two hooks run a test's function (nothing by default) and count
/// their calls.
class ScriptedLayer : public kernel::ProtocolLayer
{
public:
    using Hook = std::function<void(const std::shared_ptr<kernel::ProtocolPacket>&)>;

    explicit ScriptedLayer(const char* name) : kernel::ProtocolLayer(name) {}

    Hook onTransmit;
    Hook onReceive;
    // Atomic, so that a test can read the counts while another thread runs the layer's hooks.
    std::atomic<int> transmitted{0};
    std::atomic<int> received{0};
    std::atomic<int> started{0};
    std::atomic<int> stopped{0};

protected:
    void startImpl() override { ++started; }
    void stopImpl() override { ++stopped; }
    void transmitImpl(std::shared_ptr<kernel::ProtocolPacket> packet) override
    {
        ++transmitted;
        if (onTransmit)
            onTransmit(packet);
    }
    void receiveImpl(std::shared_ptr<kernel::ProtocolPacket> packet) override
    {
        ++received;
        if (onReceive)
            onReceive(packet);
    }
};

inline std::shared_ptr<access::KnxPacket> knxPacket(const std::vector<std::uint8_t>& bytes)
{
    return std::make_shared<access::KnxPacket>(bytes);
}

} // namespace tarvo::test
