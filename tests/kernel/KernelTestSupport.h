#pragma once

#include "access/core/KnxPacket.h"
#include "access/core/KnxPort.h"
#include "kernel/core/ProtocolLayer.h"
#include "kernel/core/ProtocolPacket.h"

#include <Poco/Exception.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tarvo::test {

/// A KNX port that records what it is asked to send and answers every L_Data.req with its
/// positive L_Data.con, received on the sending thread as the interface would report it.
class ConfirmingKnxPort : public access::KnxPort
{
public:
    ~ConfirmingKnxPort() override { stopWorkers(); }

    std::vector<std::vector<std::uint8_t>> sent() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return sent_;
    }

    /// While set, sending fails with Poco::IOException "wire cut".
    std::atomic<bool> failSend{false};

protected:
    void txImpl(std::shared_ptr<connector::Packet> packet) override
    {
        if (failSend)
            throw Poco::IOException("wire cut");
        std::vector<std::uint8_t> bytes = static_cast<const connector::Packet&>(*packet).getBuffer();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            sent_.push_back(bytes);
        }
        routeTx(packet);
        if (!bytes.empty() && bytes[0] == 0x11)
        {
            bytes[0] = 0x2E;
            routeRx(std::make_shared<access::KnxPacket>(bytes));
        }
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> sent_;
};

/// A kernel layer whose two hooks run a test's function (nothing by default) and count
/// their calls.
class ScriptedLayer : public kernel::ProtocolLayer
{
public:
    using Hook = std::function<void(const std::shared_ptr<kernel::ProtocolPacket>&)>;

    explicit ScriptedLayer(const char* name) : kernel::ProtocolLayer(name) {}

    Hook onTransmit;
    Hook onReceive;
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
