/*
 * Holds the part of local device management that does not depend on the interface protocol:
 * read-back checks and waits for telegrams. A validator passes a reader to one shared template,
 * which calls the implementation's virtual read and compares the result with the expected value.
 * The waits take packets from the port's receive queue; the one with a byte pattern repeats the
 * plain one until a telegram matches or the time is used up.
 */
#include "access/ldm/LocalDeviceManagement.h"

#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "access/core/KnxPort.h"
#include "connector/BasicWaitPacketPolicy.h"
#include "connector/TimeoutWatcher.h"
#include "connector/WaitPacket.h"

#include <algorithm>

namespace tarvo::access {

namespace {

constexpr unsigned short kMinimumMaxApduLength = 15;

// Only a difference becomes WriteLocalDeviceMgmtException; what the read itself throws passes
// through unchanged, so a failed read is not reported as a failed write.
template <typename T, typename Read>
void validate(const T& expected, Read read, const std::string& failure)
{
    if (!(read() == expected))
        throw WriteLocalDeviceMgmtException(failure);
}

// Gives reads that fill an output parameter the returning form that validate needs. The value
// starts empty, so nothing from an earlier read can make a check succeed.
template <typename T, typename Read>
T readInto(Read read)
{
    T value{};
    read(value);
    return value;
}

// Offset 2 with count 3 needs at least 5 bytes, and a shorter telegram simply does not match. With
// count 0 the expected pointer is not used and only the length decides.
bool matches(const std::vector<std::uint8_t>& bytes, const std::uint8_t* expected, unsigned int count,
             unsigned int offset)
{
    const std::size_t needed = static_cast<std::size_t>(offset) + count;
    if (bytes.size() < needed)
        return false;
    return count == 0 || std::equal(expected, expected + count, bytes.begin() + offset);
}

} // namespace

LocalDeviceManagement::LocalDeviceManagement(KnxPort& port) : _port(port) {}

LocalDeviceManagement::~LocalDeviceManagement() = default;

KnxPort& LocalDeviceManagement::getPort()
{
    return _port;
}

const KnxPort& LocalDeviceManagement::getPort() const
{
    return _port;
}

void LocalDeviceManagement::restart() {}

unsigned short LocalDeviceManagement::readMaxApduLength()
{
    return kMinimumMaxApduLength;
}

void LocalDeviceManagement::unsupported(const char* text)
{
    throw UnsupportedLocalDeviceMgmtPropertyException(text);
}

void LocalDeviceManagement::validateLayer(unsigned int expected, const std::string& failure)
{
    validate(expected, [this] { return readLayer(); }, failure);
}

void LocalDeviceManagement::validateIndividualAddress(unsigned int expected, const std::string& failure)
{
    validate(expected, [this] { return readIndividualAddress(); }, failure);
}

void LocalDeviceManagement::validatePlDomainAddress(unsigned int expected, const std::string& failure)
{
    validate(expected, [this] { return readPlDomainAddress(); }, failure);
}

void LocalDeviceManagement::validateErrorFlags(unsigned int expected, const std::string& failure)
{
    validate(expected, [this] { return readErrorFlags(); }, failure);
}

void LocalDeviceManagement::validateIndividualAddressKnxNetIp(unsigned int expected, const std::string& failure)
{
    // Widens the read value to the type of the expected one, as validate compares two values of
    // one type. An expected address above 0xFFFF can therefore never match.
    validate(expected, [this] { return static_cast<unsigned int>(readIndividualAddressKnxNetIp()); }, failure);
}

void LocalDeviceManagement::validateAddressTableLength(unsigned int expected, const std::string& failure)
{
    validate(expected, [this] { return readAddressTableLength(); }, failure);
}

void LocalDeviceManagement::validateManufacturerId(unsigned short expected, const std::string& failure)
{
    validate(expected, [this] { return readManufacturerId(); }, failure);
}

void LocalDeviceManagement::validateRfDomainAddress(const std::vector<std::uint8_t>& expected,
                                                    const std::string& failure)
{
    validate(
        expected,
        [this] { return readInto<std::vector<std::uint8_t>>([this](auto& v) { readRfDomainAddress(v); }); },
        failure);
}

void LocalDeviceManagement::validateSerialNumber(const std::vector<std::uint8_t>& expected, const std::string& failure)
{
    validate(
        expected, [this] { return readInto<std::vector<std::uint8_t>>([this](auto& v) { readSerialNumber(v); }); },
        failure);
}

void LocalDeviceManagement::validateAdditionalIndividualAddresses(const std::vector<unsigned short>& expected,
                                                                  const std::string& failure)
{
    // The comparison covers number and order: {1, 2} read back as {2, 1} counts as not written.
    validate(
        expected,
        [this] {
            return readInto<std::vector<unsigned short>>([this](auto& v) { readAdditionalIndividualAddresses(v); });
        },
        failure);
}

void LocalDeviceManagement::validateDeviceName(const std::string& expected, const std::string& failure)
{
    validate(expected, [this] { return readInto<std::string>([this](auto& v) { readDeviceName(v); }); }, failure);
}

std::shared_ptr<KnxPacket> LocalDeviceManagement::waitForTelegram(unsigned int timeout)
{
    try
    {
        connector::BasicWaitPacketPolicy policy(_port);
        return connector::waitPacketWithPolicy<KnxPacket>(policy, timeout);
    }
    catch (...)
    {
        // Each failure of the wait, not just a time-out, ends as null, so the caller cannot tell
        // them apart.
        return nullptr;
    }
}

std::shared_ptr<KnxPacket> LocalDeviceManagement::waitForTelegram(const std::uint8_t* expected, unsigned int count,
                                                                  unsigned int offset, unsigned int timeout)
{
    // One watcher spans the whole wait, so unwanted telegrams do not extend it: if 300 of 1000
    // have passed when one is dropped, the next wait gets about 700.
    const connector::TimeoutWatcher watcher(timeout);
    unsigned long left = timeout;
    for (;;)
    {
        if (auto packet = waitForTelegram(static_cast<unsigned int>(left)))
        {
            // Comes before the time check, so a match still counts when the time has just run out,
            // and a time-out of 0 still gets one try.
            if (matches(packet->getBuffer(), expected, count, offset))
                return packet;
        }
        // Reached both after a telegram that did not match and after a null.
        left = watcher.getRemaining();
        if (left == 0)
            throw TelegramTimeoutException();
    }
}

} // namespace tarvo::access
