/*
 * Provides the doubles and helpers with which local device management is tested without hardware.
 * A port with an empty transmit path takes creators, and those can hand out a management object
 * that keeps its settings in memory, notes the name of each operation and then runs a hook. Tests
 * on a simulated bus instead read the telegrams in portions, where a take returns what was sent
 * after the previous one. Expected failures are checked by exception type, code and exact message.
 */
#pragma once

#include "access/core/KnxPort.h"
#include "access/ldm/LocalDeviceManagement.h"
#include "connector/Packet.h"
#include "support/SimulatedBus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvo::test {

/// A KNX port with a recording transmit path and the implementations the test chooses.
class TestKnxPort : public access::KnxPort
{
public:
    explicit TestKnxPort(access::LocalDeviceManager::Creators creators = {}) : KnxPort(std::move(creators))
    {
        enableRxQueue(true);
    }
    // The workers are stopped while this class is still whole; once the base destructor runs,
    // virtual calls no longer reach the txImpl below.
    ~TestKnxPort() override { stopWorkers(); }

protected:
    void txImpl(std::shared_ptr<connector::Packet>) override {}
};

/// An interface held in memory: every write stores, every read returns what is stored.
/// `hook` runs at the start of every call (to block, count or re-enter the manager).
class MemoryManagement : public access::LocalDeviceManagement
{
public:
    using LocalDeviceManagement::LocalDeviceManagement;

    // The default is a lambda that does nothing rather than an empty std::function, because call()
    // invokes the hook unchecked and an empty one would throw std::bad_function_call.
    std::function<void(const char* operation)> hook = [](const char*) {};

    // The comma operator runs call() first and then the store or read. A hook that blocks or
    // throws therefore acts before the value changes, and the value of the last expression is
    // returned.
    unsigned int writeLayer(unsigned int v) override { return call("writeLayer"), layer = v; }
    unsigned int readLayer() override { return call("readLayer"), layer; }
    unsigned int readSupportedLayers() override { return call("readSupportedLayers"), 0x23; }
    unsigned int readMaskVersion() override { return call("readMaskVersion"), 0x07B0; }
    unsigned int readMediaTypes() override { return call("readMediaTypes"), 0x12; }
    void writeIndividualAddress(unsigned int v) override { call("writeIndividualAddress"), individual = v; }
    unsigned int readIndividualAddress() override { return call("readIndividualAddress"), individual; }
    void writePlDomainAddress(unsigned int v) override { call("writePlDomainAddress"), plDomain = v; }
    unsigned int readPlDomainAddress() override { return call("readPlDomainAddress"), plDomain; }
    void writeRfDomainAddress(const std::vector<std::uint8_t>& v) override { call("writeRfDomainAddress"), rf = v; }
    void readRfDomainAddress(std::vector<std::uint8_t>& v) override { call("readRfDomainAddress"), v = rf; }
    void writeSerialNumber(const std::vector<std::uint8_t>& v) override { call("writeSerialNumber"), serial = v; }
    void readSerialNumber(std::vector<std::uint8_t>& v) override { call("readSerialNumber"), v = serial; }
    void writeErrorFlags(unsigned int v) override { call("writeErrorFlags"), errorFlags = v; }
    unsigned int readErrorFlags() override { return call("readErrorFlags"), errorFlags; }
    void writeAddressTableLength(unsigned int v) override { call("writeAddressTableLength"), tableLength = v; }
    unsigned int readAddressTableLength() override { return call("readAddressTableLength"), tableLength; }
    void writeIndividualAddressKnxNetIp(unsigned short v) override
    {
        call("writeIndividualAddressKnxNetIp"), ipAddress = v;
    }
    unsigned short readIndividualAddressKnxNetIp() override
    {
        return call("readIndividualAddressKnxNetIp"), ipAddress;
    }
    void writeAdditionalIndividualAddresses(const std::vector<unsigned short>& v) override
    {
        call("writeAdditionalIndividualAddresses"), additional = v;
    }
    void readAdditionalIndividualAddresses(std::vector<unsigned short>& v) override
    {
        call("readAdditionalIndividualAddresses"), v = additional;
    }
    void writeAdditionalIndividualAddress(unsigned short index, unsigned short v) override
    {
        call("writeAdditionalIndividualAddress");
        // The list only grows: with an empty list, index 2 resizes it to 3 and leaves entries 0
        // and 1 at zero. Adding 1u computes in unsigned int, so index 65535 gives 65536 and does
        // not wrap.
        additional.resize(std::max<std::size_t>(additional.size(), index + 1u));
        additional[index] = v;
    }
    void readMacAddress(std::vector<std::uint8_t>& v) override { call("readMacAddress"), v = {0, 0x24, 0x6D, 1, 2, 3}; }
    void writeDeviceName(const std::string& v) override { call("writeDeviceName"), name = v; }
    void readDeviceName(std::string& v) override { call("readDeviceName"), v = name; }
    void writeProgrammingMode(bool v) override { call("writeProgrammingMode"), programming = v; }
    bool readProgrammingMode() override { return call("readProgrammingMode"), programming; }
    void writeManufacturerId(unsigned short v) override { call("writeManufacturerId"), manufacturer = v; }
    unsigned short readManufacturerId() override { return call("readManufacturerId"), manufacturer; }

    unsigned int layer = 1;
    unsigned int individual = 0x1101;
    unsigned int plDomain = 0;
    std::vector<std::uint8_t> rf{0, 0, 0, 0, 0, 1};
    std::vector<std::uint8_t> serial{0, 0xC5, 0, 0, 0, 1};
    unsigned int errorFlags = 0;
    unsigned int tableLength = 0;
    unsigned short ipAddress = 0;
    std::vector<unsigned short> additional;
    std::string name = "interface";
    bool programming = false;
    unsigned short manufacturer = 0x00C5;
    // Operation names in the order of the calls. Appending is guarded by a private mutex, so read
    // the list when no other thread is still calling.
    std::vector<std::string> calls;

private:
    // The lock covers the append only. The hook runs after it is released, since a hook that
    // blocks or re-enters this object would otherwise stall on the non-recursive mutex.
    void call(const char* operation)
    {
        {
            std::lock_guard<std::mutex> lock(callsMutex_);
            calls.emplace_back(operation);
        }
        hook(operation);
    }
    std::mutex callsMutex_;
};

/// Creators that make MemoryManagement objects for cEMI, EMI1 and EMI2 and keep the last one.
struct MemoryCreators
{
    std::shared_ptr<MemoryManagement> last;

    access::LocalDeviceManager::Creators creators()
    {
        // The lambda captures this, so the MemoryCreators object must outlive every use of the
        // returned creators. All three keys share it, and a new object replaces the one in last.
        auto make = [this](access::KnxPort& port) {
            last = std::make_shared<MemoryManagement>(port);
            return last;
        };
        return {{1, make}, {2, make}, {4, make}};
    }
};

/// The telegrams a simulated bus carried since the last take, once it has fallen idle.
class WireLog
{
public:
    // Keeps a reference, so the bus must outlive the log.
    explicit WireLog(const SimulatedBus& bus) : bus_(bus) {}

    std::vector<std::vector<std::uint8_t>> take()
    {
        bus_.waitIdle(0);
        const auto sent = bus_.sent();
        // seen_ counts the telegrams already handed out: with 5 sent and seen_ at 3, the last two
        // are returned and seen_ becomes 5. Slice and count come from one copy of the record, so a
        // telegram sent meanwhile is left for the next take. The bus record must not shrink in
        // between.
        std::vector<std::vector<std::uint8_t>> out(sent.begin() + static_cast<std::ptrdiff_t>(seen_), sent.end());
        seen_ = sent.size();
        return out;
    }

private:
    const SimulatedBus& bus_;
    std::size_t seen_ = 0;
};

/// Runs f and expects an exception of type E with the code and message.
template <typename E, typename F>
void expectError(F&& f, int code, const std::string& message)
{
    try
    {
        // If f returns normally, the failure is recorded without a throw. An exception of another
        // type is not caught here and fails the test itself, while a type derived from E is
        // accepted.
        f();
        ADD_FAILURE() << "expected " << message;
    }
    catch (const E& e)
    {
        EXPECT_EQ(code, e.code());
        EXPECT_EQ(message, e.message());
    }
}

} // namespace tarvo::test
