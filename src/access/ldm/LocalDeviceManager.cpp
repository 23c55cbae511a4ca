/*
 * Runs device management operations on the implementation that setProtocol has chosen, one at a
 * time under a recursive mutex. Each public operation passes a log text and a lambda to forward,
 * which logs, locks, checks that an implementation is set and then calls it. A successful
 * setProtocol with a code that has a creator must therefore come first; until then the operations
 * raise ProtocolNotSetException. The pointer to the implementation is also swapped and read
 * atomically, because getManagementImpl reads it without the mutex.
 */
#include "access/ldm/LocalDeviceManager.h"

#include "access/core/AccessPortException.h"
#include "access/ldm/LocalDeviceManagement.h"
#include "access/ldm/LocalDeviceManagementEmi1.h"
#include "access/ldm/LocalDeviceManagementEmi2.h"
#include "access/ldm/LocalDeviceManagementEmiC.h"
#include "knx/KnxLayer.h"
#include "utility/LoggerFormatter.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

namespace tarvo::access {

namespace {

// The logger is looked up by name on the first call only. The language makes the initialisation of
// a local static thread-safe, so concurrent first calls are no problem.
Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.access.LocalDeviceManager");
    return instance;
}

// Takes the line from the caller, so that the log entry points at the public operation and not at
// the shared code in forward.
void logInformation(const std::string& text, int line)
{
    logger().information(text, __FILE__, line);
}

} // namespace

namespace {

// Wraps the construction of one implementation class. The std::function type converts the
// resulting pointer to the LocalDeviceManagement base, so classes with different types fit in one
// map.
template <class Management>
LocalDeviceManager::Creator creator()
{
    return [](KnxPort& port) { return std::make_shared<Management>(port); };
}

} // namespace

// The keys are the codes that setProtocol looks up. There is no entry for 3, for example, so
// setProtocol(3) ends in its error branch.
LocalDeviceManager::Creators LocalDeviceManager::defaultCreators()
{
    return {{1, creator<LocalDeviceManagementEmi1>()},
            {2, creator<LocalDeviceManagementEmi2>()},
            {4, creator<LocalDeviceManagementEmiC>()}};
}

LocalDeviceManager::LocalDeviceManager(KnxPort& port) : LocalDeviceManager(port, defaultCreators()) {}

// The creators are fixed for the lifetime of the manager. No implementation is made here: the
// pointer starts out null until setProtocol fills it.
LocalDeviceManager::LocalDeviceManager(KnxPort& port, Creators creators) : _port(port), _creators(std::move(creators))
{
}

LocalDeviceManager::~LocalDeviceManager() = default;

// Waits for an operation running on another thread to finish, but can be entered again from within
// an operation on the same thread. With the default creators, 4 installs a new cEMI
// implementation, 16 removes the current one, and 5 removes it and raises.
void LocalDeviceManager::setProtocol(unsigned int protocol)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    constexpr unsigned int kNone = 16;
    if (protocol == kNone)
    {
        std::atomic_store(&_management, std::shared_ptr<LocalDeviceManagement>());
        return;
    }
    const auto creator = _creators.find(protocol);
    // An entry may exist and still hold an empty function. Calling that would raise
    // std::bad_function_call, so it is treated like a missing protocol.
    if (creator == _creators.end() || !creator->second)
    {
        poco_critical(logger(), fmt::format("setProtocol, invalid protocol ({})", protocol));
        // Cleared before the throw, so that later operations do not go on using the implementation
        // of the former protocol.
        std::atomic_store(&_management, std::shared_ptr<LocalDeviceManagement>());
        throw UnsupportedProtocolException(fmt::format(", protocol ({})", protocol));
    }
    // The creator runs before the store. If it raises, the former implementation stays in place.
    std::atomic_store(&_management, creator->second(_port));
}

// The returned pointer shares ownership, so the object stays alive for its holder even after
// setProtocol has replaced it.
std::shared_ptr<LocalDeviceManagement> LocalDeviceManager::getManagementImpl()
{
    return std::atomic_load(&_management);
}

// The result holds only for the moment of the check. forward relies on it because it keeps the
// mutex from here until it has taken its own pointer.
void LocalDeviceManager::validateManagment()
{
    if (!getManagementImpl())
        throw ProtocolNotSetException("Set a valid protocol, before call the local device manager.");
}

// The common path of the operations. The return type is deduced from the lambda, and a void lambda
// works as well. Because of that deduction the definition must stand above its first use in this
// file.
template <typename Text, typename Call>
auto LocalDeviceManager::forward(int line, Text text, Call call)
{
    // Logged before the lock is taken, so an operation that still has to wait for another thread
    // already shows up. The order of the entries is therefore not necessarily the order of
    // execution.
    if (logger().information())
        logInformation(text(), line);
    // Held until the implementation has returned, including the time it spends waiting for the
    // interface. Other threads queue here, while a nested call on the same thread passes because
    // the mutex is recursive.
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    validateManagment();
    // Held for the call, so that the implementation outlives a protocol change made from
    // inside it.
    const std::shared_ptr<LocalDeviceManagement> management = getManagementImpl();
    return call(*management);
}

// Puts the formatting into a lambda, so that arguments such as toHex(address) are evaluated only
// if the text is needed. Capturing by reference is sufficient, since forward calls the lambda
// before it returns.
#define TARVO_LDM_TEXT(...) [&] { return std::string(fmt::format(__VA_ARGS__)); }

// __LINE__ has to be written in each operation: inside forward it would give the same line for all
// of them.
void LocalDeviceManager::restart()
{
    forward(__LINE__, TARVO_LDM_TEXT("restart"), [&](LocalDeviceManagement& m) { m.restart(); });
}

unsigned int LocalDeviceManager::writeLayer(unsigned int layer)
{
    return forward(__LINE__, TARVO_LDM_TEXT("writeLayer ({} = {})", layer, knx::KnxLayer::getDescription(layer)),
                   [&](LocalDeviceManagement& m) { return m.writeLayer(layer); });
}

unsigned int LocalDeviceManager::readLayer()
{
    return forward(__LINE__, TARVO_LDM_TEXT("readLayer"), [&](LocalDeviceManagement& m) { return m.readLayer(); });
}

unsigned int LocalDeviceManager::readSupportedLayers()
{
    return forward(__LINE__, TARVO_LDM_TEXT("readSupportedLayers"),
                   [&](LocalDeviceManagement& m) { return m.readSupportedLayers(); });
}

unsigned int LocalDeviceManager::readMaskVersion()
{
    return forward(__LINE__, TARVO_LDM_TEXT("readMaskVersion"),
                   [&](LocalDeviceManagement& m) { return m.readMaskVersion(); });
}

unsigned int LocalDeviceManager::readMediaTypes()
{
    return forward(__LINE__, TARVO_LDM_TEXT("readMediaTypes"),
                   [&](LocalDeviceManagement& m) { return m.readMediaTypes(); });
}

// The hexadecimal value is logged without padding: 0x0012 appears as 0x12. The operations that use
// 04X, such as writeIndividualAddressKnxNetIp, would show 0x0012.
void LocalDeviceManager::writeIndividualAddress(unsigned int address)
{
    forward(__LINE__, TARVO_LDM_TEXT("writeIndividualAddress (0x{:X})", address),
            [&](LocalDeviceManagement& m) { m.writeIndividualAddress(address); });
}

unsigned int LocalDeviceManager::readIndividualAddress()
{
    return forward(__LINE__, TARVO_LDM_TEXT("readIndividualAddress"),
                   [&](LocalDeviceManagement& m) { return m.readIndividualAddress(); });
}

void LocalDeviceManager::writePlDomainAddress(unsigned int address)
{
    forward(__LINE__, TARVO_LDM_TEXT("writePlDomainAddress (0x{:X})", address),
            [&](LocalDeviceManagement& m) { m.writePlDomainAddress(address); });
}

unsigned int LocalDeviceManager::readPlDomainAddress()
{
    return forward(__LINE__, TARVO_LDM_TEXT("readPlDomainAddress"),
                   [&](LocalDeviceManagement& m) { return m.readPlDomainAddress(); });
}

void LocalDeviceManager::writeRfDomainAddress(const std::vector<std::uint8_t>& address)
{
    forward(__LINE__, TARVO_LDM_TEXT("writeRfDomainAddress ({})", utility::LoggerFormatter::toHex(address)),
            [&](LocalDeviceManagement& m) { m.writeRfDomainAddress(address); });
}

// The implementation fills the caller's vector directly through the captured reference. Without an
// implementation the call raises first and the vector is left as it was.
void LocalDeviceManager::readRfDomainAddress(std::vector<std::uint8_t>& address)
{
    forward(__LINE__, TARVO_LDM_TEXT("readRfDomainAddress"),
            [&](LocalDeviceManagement& m) { m.readRfDomainAddress(address); });
}

void LocalDeviceManager::writeSerialNumber(const std::vector<std::uint8_t>& serialNumber)
{
    forward(__LINE__, TARVO_LDM_TEXT("writeSerialNumber ({})", utility::LoggerFormatter::toHex(serialNumber)),
            [&](LocalDeviceManagement& m) { m.writeSerialNumber(serialNumber); });
}

void LocalDeviceManager::readSerialNumber(std::vector<std::uint8_t>& serialNumber)
{
    forward(__LINE__, TARVO_LDM_TEXT("readSerialNumber"),
            [&](LocalDeviceManagement& m) { m.readSerialNumber(serialNumber); });
}

void LocalDeviceManager::writeErrorFlags(unsigned int flags)
{
    forward(__LINE__, TARVO_LDM_TEXT("writeErrorFlags (0x{:X})", flags),
            [&](LocalDeviceManagement& m) { m.writeErrorFlags(flags); });
}

unsigned int LocalDeviceManager::readErrorFlags()
{
    return forward(__LINE__, TARVO_LDM_TEXT("readErrorFlags"),
                   [&](LocalDeviceManagement& m) { return m.readErrorFlags(); });
}

void LocalDeviceManager::writeAddressTableLength(unsigned int length)
{
    forward(__LINE__, TARVO_LDM_TEXT("writeAddressTableLength ({})", length),
            [&](LocalDeviceManagement& m) { m.writeAddressTableLength(length); });
}

unsigned int LocalDeviceManager::readAddressTableLength()
{
    return forward(__LINE__, TARVO_LDM_TEXT("readAddressTableLength"),
                   [&](LocalDeviceManagement& m) { return m.readAddressTableLength(); });
}

void LocalDeviceManager::writeIndividualAddressKnxNetIp(unsigned short address)
{
    forward(__LINE__, TARVO_LDM_TEXT("writeIndividualAddressKnxNetIp (0x{:04X})", address),
            [&](LocalDeviceManagement& m) { m.writeIndividualAddressKnxNetIp(address); });
}

unsigned short LocalDeviceManager::readIndividualAddressKnxNetIp()
{
    return forward(__LINE__, TARVO_LDM_TEXT("readIndividualAddressKnxNetIp"),
                   [&](LocalDeviceManagement& m) { return m.readIndividualAddressKnxNetIp(); });
}

// Only the name of the operation is logged, not the addresses.
void LocalDeviceManager::writeAdditionalIndividualAddresses(const std::vector<unsigned short>& addresses)
{
    forward(__LINE__, TARVO_LDM_TEXT("writeAdditionalIndividualAddresses"),
            [&](LocalDeviceManagement& m) { m.writeAdditionalIndividualAddresses(addresses); });
}

void LocalDeviceManager::readAdditionalIndividualAddresses(std::vector<unsigned short>& addresses)
{
    forward(__LINE__, TARVO_LDM_TEXT("readAdditionalIndividualAddresses"),
            [&](LocalDeviceManagement& m) { m.readAdditionalIndividualAddresses(addresses); });
}

// The index is logged in decimal and the address with four hexadecimal digits, for example
// index=2, address=0x110A.
void LocalDeviceManager::writeAdditionalIndividualAddress(unsigned short index, unsigned short address)
{
    forward(__LINE__, TARVO_LDM_TEXT("writeAdditionalIndividualAddress(index={}, address=0x{:04X})", index, address),
            [&](LocalDeviceManagement& m) { m.writeAdditionalIndividualAddress(index, address); });
}

void LocalDeviceManager::readMacAddress(std::vector<std::uint8_t>& address)
{
    forward(__LINE__, TARVO_LDM_TEXT("readMacAddress"), [&](LocalDeviceManagement& m) { m.readMacAddress(address); });
}

void LocalDeviceManager::writeDeviceName(const std::string& name)
{
    forward(__LINE__, TARVO_LDM_TEXT("writeDeviceName ({})", name),
            [&](LocalDeviceManagement& m) { m.writeDeviceName(name); });
}

void LocalDeviceManager::readDeviceName(std::string& name)
{
    forward(__LINE__, TARVO_LDM_TEXT("readDeviceName"), [&](LocalDeviceManagement& m) { m.readDeviceName(name); });
}

// fmt writes a bool as true or false, not as 1 or 0.
void LocalDeviceManager::writeProgrammingMode(bool on)
{
    forward(__LINE__, TARVO_LDM_TEXT("writeProgrammingMode ({})", on),
            [&](LocalDeviceManagement& m) { m.writeProgrammingMode(on); });
}

bool LocalDeviceManager::readProgrammingMode()
{
    return forward(__LINE__, TARVO_LDM_TEXT("readProgrammingMode"),
                   [&](LocalDeviceManagement& m) { return m.readProgrammingMode(); });
}

void LocalDeviceManager::writeManufacturerId(unsigned short id)
{
    forward(__LINE__, TARVO_LDM_TEXT("writeManufacturerId (0x{:04X})", id),
            [&](LocalDeviceManagement& m) { m.writeManufacturerId(id); });
}

unsigned short LocalDeviceManager::readManufacturerId()
{
    return forward(__LINE__, TARVO_LDM_TEXT("readManufacturerId"), [&](LocalDeviceManagement& m) {
        // The result is kept in a variable so that the end of the call can be logged as well. That
        // entry is written while the lock is still held, and it is missing when the read raises.
        const unsigned short id = m.readManufacturerId();
        poco_information(logger(), "... readManufacturerId done");
        return id;
    });
}

// The header declares this one by hand, outside the macro list of operations, so the two have to
// be kept in step separately.
unsigned short LocalDeviceManager::readMaxApduLength()
{
    return forward(__LINE__, TARVO_LDM_TEXT("readMaxApduLength"),
                   [&](LocalDeviceManagement& m) { return m.readMaxApduLength(); });
}

#undef TARVO_LDM_TEXT

} // namespace tarvo::access
