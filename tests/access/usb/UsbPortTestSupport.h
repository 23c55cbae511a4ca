/*
 * Gives the UsbPort tests a fake device to talk to and a readable form of what was sent to it. The
 * fixture registers one device, loads its cEMI interface and refreshes the enumerator before a
 * test opens its port. Afterwards a test takes the transfers recorded by the fake and turns them
 * into short texts with describeFrom, while groupWrite builds telegrams whose size decides how
 * many reports they need.
 */
#pragma once

#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "access/usb/UsbPacket.h"
#include "access/usb/UsbPort.h"
#include "access/usb/UsbPortTransport.h"
#include "connector/ScopedQueueConnectorRxQueue.h"
#include "connector/WaitPacket.h"
#include "io/usbhid/platform/UsbDriverEnumerator.h"
#include "io/usbhid/platform/UsbVendors.h"
#include "support/EventRecorder.h"
#include "support/Eventually.h"
#include "support/FakeHiddev.h"
#include "support/LogCapture.h"
#include "support/TelegramBytes.h"

#include <Poco/Exception.h>
#include <boost/signals2.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

namespace tarvo::test::usb {

using namespace access;
using connector::Packet;
using connector::ScopedQueueConnectorRxQueue;
using io::usb::UsbDriverEnumerator;
using io::usb::UsbVendors;

constexpr std::uint32_t Vendor = 0x147B;
constexpr std::uint32_t Product = 0x5120;

/// A transfer as "Get 03", "Set 05 03", "PropRead 8/64", "PropWrite 8/52 00" or the
/// message code and length of another telegram.
inline std::string describe(const FakeHiddev::Transfer& t)
{
    const Bytes& b = t.body;
    if (t.protocol == 15)
        return fmt::format("{} {}", t.service == 1 ? "Get" : t.service == 3 ? "Set" : "Feature", hexText(b));
    // Seven octets make up the header: the code, two octets of object type, the instance, the
    // property and two more. F6 00 08 01 34 10 01 00 therefore reads as "PropWrite 8/52 00", the
    // eighth octet being the value.
    if (b.size() >= 7 && (b[0] == 0xFC || b[0] == 0xF6))
    {
        const std::string head = fmt::format("{} {}/{}", b[0] == 0xFC ? "PropRead" : "PropWrite", (b[1] << 8) | b[2], b[4]);
        return b.size() == 7 ? head : head + " " + hexText(Bytes(b.begin() + 7, b.end()));
    }
    return fmt::format("{:02X} ({} octets)", b.empty() ? 0 : b[0], b.size());
}

inline std::vector<std::string> describeFrom(const std::vector<FakeHiddev::Transfer>& transfers, std::size_t first)
{
    std::vector<std::string> texts;
    for (std::size_t i = first; i < transfers.size(); ++i)
        texts.push_back(describe(transfers[i]));
    return texts;
}

/// A cEMI L_Data.req group write of `data` octets of `mark`: 11 + data octets in all.
inline Bytes groupWrite(std::uint8_t mark, std::size_t data)
{
    // The ninth octet counts the data plus one, so 60 data octets give 61 there; above 254 the
    // cast would wrap.
    Bytes t = {0x11, 0x00, 0xBC, 0xE0, 0x11, 0x05, 0x09, 0x01, static_cast<std::uint8_t>(data + 1), 0x00, 0x80};
    t.insert(t.end(), data, mark);
    return t;
}

inline std::size_t countOf(const std::vector<unsigned long>& events, unsigned long event)
{
    return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
}

class UsbPortTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UsbVendors::instance().clear();
        UsbVendors::instance().appendDevices({{Vendor, Product}, UsbPort::SlowFeatureInterfaces.front()});
        fake->addNode("/dev/usb/hiddev0", {Vendor, Product});
        fake->loadCemiInterface();
        UsbDriverEnumerator::instance().enumerate();
    }
    void TearDown() override
    {
        port.reset();
        UsbVendors::instance().clear();
        // With no vendor registered, this refresh keeps the fake nodes from staying listed in the
        // shared enumerator after the test.
        UsbDriverEnumerator::instance().enumerate();
    }

    /// A node at hiddev1 and the enumerator's list refreshed.
    void addSecondNode(FakeHiddev::Node node)
    {
        fake->addNode("/dev/usb/hiddev1", node);
        UsbDriverEnumerator::instance().enumerate();
    }

    // Declared ahead of the port so that it is constructed before it and destroyed after it.
    ScopedFakeHiddev fake;
    std::shared_ptr<UsbPort> port = std::make_shared<UsbPort>();
};

} // namespace tarvo::test::usb
