#include "VanticAccess.h"

#include "VanticAccessHolder.h"
#include "VanticCallbackScope.h"
#include "VanticHelper.h"
#include "VanticRecords.h"
#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "access/core/MockPort.h"
#include "access/core/Protocol.h"
#include "access/ip/routing/RoutingPort.h"
#include "access/ip/routing/RoutingPortEnumerator.h"
#include "access/ip/tunneling/TunnelingPort.h"
#include "access/ip/tunneling/TunnelingPortDescription.h"
#include "access/ip/tunneling/TunnelingPortEnumerator.h"
#include "access/ldm/LocalDeviceManagementEmiC.h"
#include "access/ldm/LocalDeviceManager.h"
#include "access/usb/DefaultUsbVendors.h"
#include "access/usb/UsbPort.h"
#include "access/usb/UsbPortEnumerator.h"
#include "connector/Packet.h"
#include "connector/ScopedConnectorSemaphore.h"
#include "connector/SlotGate.h"
#include "knx/ApplicationTelegramCatalogue.h"
#include "knx/BaseTelegramFormatter.h"
#include "knx/Buffer.h"
#include "knx/cemi/Frame.h"
#include "knx/KnxLayer.h"
#include "knx/cemi/RfAdditionalInfo.h"
#include "stack/core/AbstractStack.h"
#include "tarvo_error.h"
#include "utility/ScopedWipe.h"
#include "utility/TextUtilities.h"

#include <Poco/Event.h>
#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/NumberParser.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

using tarvo::access::KnxPort;
using tarvo::knx::cemi::TelegramView;

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.vantic.access");
    return instance;
}

const char* const DataSecurityNotProvided = "Error: KNXnet/IP and KNX data security are not enabled in this build";

/// The serial port kinds this build leaves out, by the text of their failure.
const char* const Ft12SerialNotProvided = "Error: FT1.2 Serial is not enabled in this build";
const char* const MinoSerialNotProvided = "Error: MinoSerial is not enabled in this build";
const char* const TpTransceiversNotProvided = "Error: TP-Transceivers are not enabled in this build";

// The APCIs the inspectors ask for.
constexpr std::uint16_t GroupValueRead = 0x000;
constexpr std::uint16_t GroupValueResponse = 0x040;
constexpr std::uint16_t GroupValueWrite = 0x080;
constexpr std::uint16_t DataSecurity = 0x3F1;

/// An L_Data.con whose NPDU length octet exceeds what follows may carry flags in its high
/// nibble; a standard frame's length is its low nibble.
constexpr std::uint8_t MaxStandardNpduLength = tarvo::knx::cemi::Frame::MaxStandardNpduLength;
constexpr std::uint8_t StandardNpduLengthMask = 0x0F;

constexpr std::size_t SerialNumberLength = 6;

const char* const NoSerialNumber = "Unable to extract Serial Number from telegram";

// The texts of the kind tests of the settings.
const char* const TunnelingPortRequired = "Tunneling port required";
const char* const RoutingPortRequired = "Routing port required";
const char* const DestinationFilterPortRequired = "FT1.2 SerialPort or Routing port required";
const char* const UsbPortRequired = "USB port required";

/// The RF domain address and the serial number of a port are six octets.
constexpr std::size_t AddressOctets = 6;

const char* const BufferTooSmall = "The specified buffer is too small to hold the data";

/// Copies the port's six octets to the caller; another length fails with the text.
void copySixOctets(const std::vector<std::uint8_t>& octets, unsigned char* target, const char* invalid)
{
    if (octets.size() != AddressOctets)
        throw tarvo::access::AccessPortException(invalid);
    std::copy(octets.begin(), octets.end(), target);
}

/// The caller's input octets; a null pointer is refused unless there are none to read.
std::vector<std::uint8_t> inputOctets(const unsigned char* input, unsigned int length, const char* name)
{
    if (length == 0)
        return {};
    VanticBoundary::checkPointer(input, name);
    return std::vector<std::uint8_t>(input, input + length);
}

// The telegrams of the group services: L_Data.req from the cEMI defaults, and the
// L_Data.ind that answers a group-object read.
using GroupRequest = tarvo::knx::GenericTelegram<tarvo::knx::cemi::Frame, tarvo::knx::cemi::LDataReq, false, true>;
using GroupWriteTelegram = tarvo::knx::GroupValue_Write_Scaffold<GroupRequest>;
using GroupResponseTelegram = tarvo::knx::GroupValue_Response_Scaffold<GroupRequest>;
using GroupReadTelegram = tarvo::knx::GroupValue_Read_Scaffold<GroupRequest>;
using GroupAnswerTelegram = tarvo::knx::GroupValue_Response_Scaffold<
    tarvo::knx::GenericTelegram<tarvo::knx::cemi::Frame, tarvo::knx::cemi::LDataInd, false, true>>;

/// Values of up to this many bits travel in the data bits of the APCI octet.
constexpr unsigned int CompressedValueBits = 6;
constexpr std::uint8_t CompressedValueMask = 0x3F;
/// A group value fills at most 254 octets after the APCI octet.
constexpr unsigned int MaxGroupValueOctets = 254;

/// Logs the overflow of a received telegram with both lengths and throws the buffer-overflow
/// failure of the operation.
[[noreturn]] void throwBufferOverflow(const char* operation, std::size_t telegramLength, unsigned int bufferSize)
{
    poco_error(logger(), fmt::format("{} Buffer Overflow :: Telegram Length: {} Buffer Length: {}", operation,
                                     telegramLength, bufferSize));
    throw tarvo::access::AccessPortException(fmt::format("{}: Buffer Overflow", operation));
}

/// A slot connected to a signal through a gate: once the guard is gone the function runs on
/// no other thread and is never called again (a signals2 disconnect alone does not wait).
class GatedSlot
{
public:
    template <typename Signal, typename Function>
    GatedSlot(Signal& signal, Function function)
    {
        _connection = signal.connect([gate = _gate, function](auto... arguments) {
            gate->call([&] { function(std::move(arguments)...); });
        });
    }
    ~GatedSlot()
    {
        _connection.disconnect();
        _gate->close();
    }
    GatedSlot(const GatedSlot&) = delete;
    GatedSlot& operator=(const GatedSlot&) = delete;

private:
    std::shared_ptr<tarvo::connector::SlotGate> _gate = std::make_shared<tarvo::connector::SlotGate>();
    boost::signals2::scoped_connection _connection;
};

/// The text, or the default for a null one.
std::string textOr(const char* text, const std::string& fallback)
{
    return text != nullptr ? std::string(text) : fallback;
}

/// A KNXnet/IP server address the open cannot do without: a null one is an argument error.
std::string requireAddress(const char* address)
{
    if (address == nullptr)
        throw std::invalid_argument("Null IP address");
    return address;
}

const char* const SecurityNotSupported = "Security is not supported";

[[noreturn]] void throwDataSecurityNotProvided()
{
    throw Poco::Exception(DataSecurityNotProvided, TARVO_ERROR_NOT_PROVIDED);
}

[[noreturn]] void throwPortKindNotProvided(const char* text)
{
    throw tarvo::access::UnsupportedPortTypeException(text);
}

} // namespace

VanticAccess::VanticAccess(int handle)
    : _handle(handle)
{
    loadUsbVendors();
}

VanticAccess::~VanticAccess()
{
    VanticBoundary::silent([this] { closeUnsafe(); });
    disconnectSignals();
}

void VanticAccess::loadUsbVendors()
{
    try
    {
        tarvo::access::loadDefaultUsbVendors();
    }
    catch (const Poco::Exception& e)
    {
        poco_error(logger(), e.displayText());
    }
}

std::shared_ptr<KnxPort> VanticAccess::getAccessPort() const
{
    return std::atomic_load(&_port);
}

int VanticAccess::openUSB(unsigned int index)
{
    return openPort([] { return std::make_shared<tarvo::access::UsbPort>(); },
                    [this](KnxPort& port) { connectSignals(port); },
                    [index](tarvo::access::UsbPort& port) { port.open(static_cast<int>(index)); });
}

int VanticAccess::openMock(std::shared_ptr<KnxPort> port)
{
    return openPort([&port] { return port ? port : std::make_shared<tarvo::access::MockPort>(); },
                    [this](KnxPort& newPort) { connectSignals(newPort); },
                    [](KnxPort& newPort) { newPort.open(); });
}

int VanticAccess::openTunneling(const char* address, unsigned short serverPort, const char* networkInterface,
                                bool natMode)
{
    return VanticBoundary::status([&] {
        const std::string server = requireAddress(address);
        const std::string interfaceAddress = textOr(networkInterface, tarvo::access::TunnelingPort::DefaultNetworkInterface);
        // Resolved before the open sequence, so that a server address that names nothing
        // leaves the current port as it is.
        const Poco::Net::SocketAddress resolved(server, serverPort);
        return openPort([] { return std::make_shared<tarvo::access::TunnelingPort>(); },
                        [this, serverPort, natMode](tarvo::access::TunnelingPort& port) {
                            connectSignals(port);
                            port.setUseNatMode(natMode);
                            if (serverPort != 0)
                                port.setServerPort(serverPort);
                        },
                        [&server, &interfaceAddress](tarvo::access::TunnelingPort& port) {
                            port.open(server, interfaceAddress, tarvo::knx::KnxLayer::LinkLayer);
                        });
    });
}

std::pair<std::string, unsigned short> VanticAccess::splitServerAddress(const std::string& text)
{
    const std::string::size_type colon = text.find(':');
    if (colon == std::string::npos)
        return {text, 0};
    unsigned int serverPort = 0;
    if (!Poco::NumberParser::tryParseUnsigned(text.substr(colon + 1), serverPort) ||
        serverPort > std::numeric_limits<unsigned short>::max())
        throw Poco::Exception("Not a valid port number", 0);
    return {text.substr(0, colon), static_cast<unsigned short>(serverPort)};
}

int VanticAccess::openTunneling(const char* address, const char* networkInterface, bool natMode)
{
    const auto [server, serverPort] = splitServerAddress(requireAddress(address));
    return openTunneling(server.c_str(), serverPort, networkInterface, natMode);
}

int VanticAccess::openIpRouting(const char* multicastAddress, const char* networkInterface, bool secure)
{
    return VanticBoundary::status([&] {
        // Secure routing would go out in the clear: refused before anything is touched.
        if (secure)
            throw tarvo::access::AccessPortException(SecurityNotSupported);
        const std::string group = textOr(multicastAddress, tarvo::access::RoutingPort::DefaultMulticastAddress);
        const std::string interfaceAddress = textOr(networkInterface, tarvo::access::RoutingPort::DefaultNetworkInterface);
        return openPort([] { return std::make_shared<tarvo::access::RoutingPort>(); },
                        [this, secure](tarvo::access::RoutingPort& port) {
                            port.setSecure(secure);
                            connectSignals(port);
                            static_cast<KnxPort&>(port).updateSecrets();
                        },
                        [&group, &interfaceAddress](tarvo::access::RoutingPort& port) {
                            port.open(group, interfaceAddress);
                        });
    });
}

template <typename Body>
int VanticAccess::underPortMutex(Body&& body)
{
    return VanticBoundary::status([&] {
        Poco::FastMutex::ScopedLock lock(_portMutex);
        body();
    });
}

int VanticAccess::close()
{
    return underPortMutex([this] { closeUnsafe(); });
}

int VanticAccess::enumerateUSB()
{
    return VanticBoundary::value(0, [this] {
        Poco::FastMutex::ScopedLock lock(_portMutex);
        std::vector<tarvo::utility::PropertyCollection> found;
        tarvo::access::UsbPortEnumerator::enumerate(found, true);
        return static_cast<int>(found.size());
    });
}

int VanticAccess::enumerateUSB(bool readDetails, usb_dev_t* devices, unsigned int* count)
{
    return VanticBoundary::status([=] {
        VanticRecords::list(
            devices, count,
            [readDetails](auto& found) {
                // The accepted interfaces are the default ones also before any facade was made.
                loadUsbVendors();
                tarvo::access::UsbPortEnumerator::enumerate(found, readDetails);
            },
            [readDetails](usb_dev_t& record, const auto& entry) {
                VanticRecords::fillUsbDevice(record, entry, readDetails);
            });
    });
}

int VanticAccess::enumerateTunneling(ip_tunn_dev_t* devices, unsigned int* count)
{
    return underPortMutex([=] {
        VanticRecords::list(
            devices, count, [](auto& found) { tarvo::access::TunnelingPortEnumerator::enumerate(found); },
            [](ip_tunn_dev_t& record, const auto& entry) { VanticRecords::fillTunnelingDevice(record, entry); });
    });
}

int VanticAccess::enumerateIpRouting(ip_rout_info_t* groups, unsigned int* count)
{
    return underPortMutex([=] {
        VanticRecords::list(groups, count, [](auto& found) { tarvo::access::RoutingPortEnumerator::enumerate(found); },
                            &VanticRecords::fillRoutingInfo);
    });
}

int VanticAccess::readIpDeviceInfo(const char* address, unsigned short port, const char* networkInterface,
                                   ip_tunn_dev_t* device)
{
    return underPortMutex([=] {
        const std::string server = requireAddress(address);
        VanticBoundary::checkPointer(device, "device");
        tarvo::access::TunnelingPort described;
        tarvo::access::readPropertiesViaDeviceDescription(
            described, textOr(networkInterface, tarvo::access::TunnelingPort::DefaultNetworkInterface), server, port);
        VanticRecords::fillTunnelingDevice(*device, described);
    });
}

bool VanticAccess::isOpen()
{
    return VanticBoundary::value(false, [this] {
        Poco::FastMutex::ScopedLock lock(_portMutex);
        const auto port = getAccessPort();
        return port && port->isOpen();
    });
}

void VanticAccess::setKeyring(int)
{
    throwDataSecurityNotProvided();
}

void VanticAccess::setDataSec(data_sec_t)
{
    throwDataSecurityNotProvided();
}

void VanticAccess::getDataSec(data_sec_t*)
{
    throwDataSecurityNotProvided();
}

int VanticAccess::setOwnSeqNumber(const unsigned char*)
{
    return TARVO_ERROR_NOT_PROVIDED;
}

int VanticAccess::setDeviceSeqNumber(unsigned short, const unsigned char*)
{
    return TARVO_ERROR_NOT_PROVIDED;
}

void VanticAccess::openSerialFT12(const char*)
{
    throwPortKindNotProvided(Ft12SerialNotProvided);
}

void VanticAccess::openMinoSerial(const char*)
{
    throwPortKindNotProvided(MinoSerialNotProvided);
}

void VanticAccess::openMinoSerial(const char*, unsigned int)
{
    throwPortKindNotProvided(MinoSerialNotProvided);
}

void VanticAccess::openElmosE981(const char*)
{
    throwPortKindNotProvided(TpTransceiversNotProvided);
}

void VanticAccess::openOnSemiNcn5120(const char*)
{
    throwPortKindNotProvided(TpTransceiversNotProvided);
}

void VanticAccess::openSiemensTpUart2(const char*)
{
    throwPortKindNotProvided(TpTransceiversNotProvided);
}

template <typename Take>
int VanticAccess::inspect(const unsigned char* telegram, unsigned int length, OutputPointers outputs, Take&& take)
{
    return VanticBoundary::status([&] {
        checkPointers(outputs);
        TelegramView read;
        take(readCemiTelegram(read, telegram, length) ? &read : nullptr);
    });
}

int VanticAccess::getMessageCode(const unsigned char* telegram, unsigned int length, unsigned char* messageCode)
{
    return VanticBoundary::status([=] {
        VanticBoundary::checkPointer(messageCode, "message_code");
        checkTelegramPointer(telegram, length);
        tarvo::knx::BaseTelegramFormatter code;
        code.read(tarvo::knx::Buffer(const_cast<unsigned char*>(telegram), length));
        *messageCode = code.getMessageCode();
    });
}

int VanticAccess::getSrcAddress(const unsigned char* telegram, unsigned int length, unsigned short* address)
{
    return inspect(telegram, length, {{address, "address"}}, [address](const TelegramView* read) {
        if (read != nullptr)
            *address = read->getSrcAddress();
    });
}

int VanticAccess::getDestAddress(const unsigned char* telegram, unsigned int length, unsigned short* address)
{
    return inspect(telegram, length, {{address, "address"}}, [address](const TelegramView* read) {
        if (read != nullptr)
            *address = read->getDestAddress();
    });
}

int VanticAccess::getAPCI(const unsigned char* telegram, unsigned int length, unsigned short* apci)
{
    return inspect(telegram, length, {{apci, "apci"}},
                   [apci](const TelegramView* read) { *apci = read != nullptr ? read->getApci() : 0; });
}

bool VanticAccess::isGroup(const unsigned char* telegram, unsigned int length)
{
    return hasApci(telegram, length, {GroupValueRead, GroupValueResponse, GroupValueWrite});
}

bool VanticAccess::isGroupRead(const unsigned char* telegram, unsigned int length)
{
    return hasApci(telegram, length, {GroupValueRead});
}

bool VanticAccess::isGroupWrite(const unsigned char* telegram, unsigned int length)
{
    return hasApci(telegram, length, {GroupValueWrite});
}

bool VanticAccess::isGroupResponse(const unsigned char* telegram, unsigned int length)
{
    return hasApci(telegram, length, {GroupValueResponse});
}

bool VanticAccess::isDataSec(const unsigned char* telegram, unsigned int length)
{
    return hasApci(telegram, length, {DataSecurity});
}

int VanticAccess::getGroupData(const unsigned char* telegram, unsigned int length, unsigned char* data,
                               unsigned int* dataLength)
{
    return inspect(telegram, length, {{data, "data"}, {dataLength, "data_length"}}, [=](const TelegramView* read) {
        const std::uint8_t npduLength = groupValueNpduLength(read, length);
        const bool compressed = npduLength == 1;
        const unsigned int valueLength = compressed ? 1u : npduLength - 1u;
        if (valueLength > *dataLength)
        {
            poco_error(logger(), fmt::format("GetGroupData Buffer Overflow :: Data Length: {} Buffer Length: {}",
                                             valueLength, *dataLength));
            throw tarvo::access::AccessPortException("GetGroupData: Buffer Overflow");
        }
        if (compressed)
        {
            data[0] = read->getDataByte();
        }
        else
        {
            const std::vector<std::uint8_t>& payload = read->getData();
            if (payload.size() < valueLength)
                throw tarvo::access::InvalidTelegramException("NPDU length mismatch");
            std::copy_n(payload.begin(), valueLength, data);
        }
        *dataLength = valueLength;
    });
}

int VanticAccess::isCompressedGroupData(const unsigned char* telegram, unsigned int length, bool* compressed)
{
    return inspect(telegram, length, {{compressed, "compressed"}}, [=](const TelegramView* read) {
        *compressed = groupValueNpduLength(read, length) == 1;
    });
}

int VanticAccess::getSerialNumber(const unsigned char* telegram, unsigned int length, unsigned char* serialNumber)
{
    return inspect(telegram, length, {{serialNumber, "serial_number"}}, [serialNumber](const TelegramView* read) {
        if (read == nullptr)
            return;
        if (read->getAdditionalInfoLength() == 0)
            throw tarvo::access::AccessPortException(
                fmt::format("{}: No RF additional info in the telegram.", NoSerialNumber));
        if (!read->isSystemBroadcast())
            throw tarvo::access::AccessPortException(
                fmt::format("{}: The AET (address extension type) is set to domain address", NoSerialNumber));
        std::vector<std::uint8_t> address;
        tarvo::knx::cemi::extractRfAddress(*read, address);
        if (address.empty())
            throw tarvo::access::AccessPortException(NoSerialNumber);
        if (address.size() != SerialNumberLength)
            throw tarvo::access::AccessPortException("Invalid Serial Number format");
        std::copy(address.begin(), address.end(), serialNumber);
    });
}

bool VanticAccess::readCemiTelegram(TelegramView& telegram, const unsigned char* octets, unsigned int length)
{
    checkTelegramPointer(octets, length);
    // Read in place: the view is only read from.
    telegram.read(tarvo::knx::Buffer(const_cast<unsigned char*>(octets), length));
    return telegram.isValid();
}

std::optional<std::uint16_t> VanticAccess::getTelegramApci(const unsigned char* octets, unsigned int length)
{
    TelegramView telegram;
    if (!readCemiTelegram(telegram, octets, length) || !telegram.isDataFrame())
        return std::nullopt;
    return telegram.getApci();
}

bool VanticAccess::hasApci(const unsigned char* octets, unsigned int length, std::initializer_list<std::uint16_t> apcis)
{
    bool found = false;
    VanticBoundary::silent([&] {
        const auto apci = getTelegramApci(octets, length);
        found = apci && std::find(apcis.begin(), apcis.end(), *apci) != apcis.end();
    });
    return found;
}

std::uint8_t VanticAccess::groupValueNpduLength(const TelegramView* telegram, unsigned int length)
{
    if (telegram == nullptr)
        throw tarvo::access::InvalidTelegramException("Unable to parse the KNX telegram");
    const std::uint16_t apci = telegram->getApci();
    if (!telegram->isDataFrame() || (apci != GroupValueResponse && apci != GroupValueWrite))
        throw tarvo::access::InvalidTelegramException("Not a Group Value Data Telegram");
    std::uint8_t npduLength = telegram->getNpduLength();
    if (npduLength > length && telegram->getMessageCode() == tarvo::knx::cemi::LDataCon &&
        npduLength > MaxStandardNpduLength && !telegram->isExtendedFrame())
        npduLength &= StandardNpduLengthMask;
    if (npduLength == 0)
        throw tarvo::access::InvalidTelegramException("NPDU length mismatch");
    return npduLength;
}

int VanticAccess::registerTelegramCallback(TelegramFunction function, void* userData, int kind, unsigned int* key)
{
    return VanticBoundary::status([=] {
        VanticBoundary::checkPointer(function, "callback");
        VanticBoundary::checkPointer(key, "key");
        auto gate = std::make_shared<tarvo::connector::SlotGate>();
        Poco::FastMutex::ScopedLock lock(_callbackMutex);
        unsigned int drawn = 0;
        // A key still registered when the counter comes round again is skipped.
        do
            drawn = VanticAccessHolder::getNextCallbackKey();
        while (_telegramCallbacks.count(drawn) != 0);
        *key = drawn;
        _telegramCallbacks[drawn] = TelegramCallbackEntry{kind, userData, function, std::move(gate)};
    });
}

int VanticAccess::removeTelegramCallback(unsigned int key)
{
    return VanticBoundary::status([=] {
        std::shared_ptr<tarvo::connector::SlotGate> gate;
        {
            Poco::FastMutex::ScopedLock lock(_callbackMutex);
            const auto entry = _telegramCallbacks.find(key);
            if (entry == _telegramCallbacks.end())
                return;
            gate = std::move(entry->second.gate);
            _telegramCallbacks.erase(entry);
        }
        gate->close();
    });
}

int VanticAccess::setEventCallback(EventFunction function, void* userData)
{
    return VanticBoundary::status([=] {
        auto gate = function != nullptr ? std::make_shared<tarvo::connector::SlotGate>() : nullptr;
        {
            Poco::FastMutex::ScopedLock lock(_callbackMutex);
            _eventCallback = function;
            _eventUserData = userData;
            gate.swap(_eventGate);
        }
        if (gate)
            gate->close();
    });
}

int VanticAccess::connectPacketTrace()
{
    return onOpenPort([this](KnxPort& port) { _packetTrace.connect(port); });
}

int VanticAccess::disconnectPacketTrace()
{
    return underPortMutex([this] { _packetTrace.disconnect(); });
}

int VanticAccess::setPacketTraceCallback(TraceFunction function, void* userData)
{
    return VanticBoundary::status([=] {
        if (function == nullptr)
        {
            _packetTrace.setDecoder({});
            return;
        }
        _packetTrace.setDecoder([function, userData](const unsigned char* bytes, unsigned long length, int direction) {
            const VanticCallbackScope scope;
            VanticBoundary::silent([&] { function(bytes, static_cast<unsigned int>(length), direction, userData); });
        });
    });
}

void VanticAccess::endCallbacks()
{
    std::vector<std::shared_ptr<tarvo::connector::SlotGate>> gates;
    {
        Poco::FastMutex::ScopedLock lock(_callbackMutex);
        for (const auto& entry : _telegramCallbacks)
            gates.push_back(entry.second.gate);
        if (_eventGate)
            gates.push_back(_eventGate);
    }
    for (const auto& gate : gates)
        gate->close();
    _packetTrace.setDecoder({});
}

template <typename Body>
int VanticAccess::onOpenPort(Body&& body)
{
    return onOpenPort({}, std::forward<Body>(body));
}

int VanticAccess::send(const unsigned char* telegram, unsigned int length)
{
    return onOpenPort([=](KnxPort& port) {
        checkTelegramPointer(telegram, length);
        port.send(std::make_shared<tarvo::access::KnxPacket>(std::vector<std::uint8_t>(telegram, telegram + length)));
    });
}

int VanticAccess::enableReceiveQueue(bool enable)
{
    return onOpenPort([=](KnxPort& port) { port.enableRxQueue(enable); });
}

int VanticAccess::receive(unsigned char* buffer, unsigned int bufferSize, unsigned int timeout)
{
    return VanticBoundary::value(0, [=] {
        const HeldPort held{getAccessPort()};
        getOpenPort(held.port);
        VanticBoundary::checkPointer(buffer, "buffer");
        // One look-and-take under the queue's lock: a telegram too long for the buffer stays
        // first, for a call with a larger one.
        std::size_t refusedLength = 0;
        const auto fits = [&](const tarvo::connector::Packet& packet) {
            refusedLength = packet.getBuffer().size();
            return refusedLength <= bufferSize;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
        std::shared_ptr<tarvo::connector::Packet> packet;
        for (;;)
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            try
            {
                packet = held.port->waitReceiveIf(std::max<long>(0, static_cast<long>(left.count())), fits);
            }
            catch (const Poco::TimeoutException&)
            {
                // A wake-up taken by another receiver ends a pass early, not the wait.
                if (std::chrono::steady_clock::now() < deadline)
                    continue;
                throw;
            }
            if (!packet)
                throwBufferOverflow("Receive", refusedLength, bufferSize);
            break;
        }
        const auto telegram = tarvo::access::KnxPacket::convert(packet, true);
        const std::vector<std::uint8_t>& bytes = telegram->getBuffer();
        std::copy(bytes.begin(), bytes.end(), buffer);
        return static_cast<int>(bytes.size());
    });
}

int VanticAccess::groupValueWrite(unsigned short groupAddress, const unsigned char* value, unsigned int lengthInBits)
{
    return onOpenPort([=](KnxPort& port) {
        GroupWriteTelegram telegram;
        sendGroupValue(port, telegram, groupAddress, value, lengthInBits);
    });
}

int VanticAccess::groupValueResponse(unsigned short groupAddress, const unsigned char* value,
                                     unsigned int lengthInBits)
{
    return onOpenPort([=](KnxPort& port) {
        GroupResponseTelegram telegram;
        sendGroupValue(port, telegram, groupAddress, value, lengthInBits);
    });
}

int VanticAccess::groupValueRead(unsigned short groupAddress)
{
    return onOpenPort([=](KnxPort& port) {
        GroupReadTelegram telegram;
        sendTelegramAndWait(port, telegram, groupAddress);
    });
}

template <typename Telegram>
void VanticAccess::sendGroupValue(KnxPort& port, Telegram& telegram, unsigned short groupAddress,
                                  const unsigned char* value, unsigned int lengthInBits)
{
    const unsigned int octets = lengthInBits / 8;
    if (octets > MaxGroupValueOctets)
        throw Poco::RangeException(
            fmt::format("A group value of {} bits is longer than {} octets", lengthInBits, MaxGroupValueOctets));
    VanticBoundary::checkPointer(value, "value");
    if (lengthInBits <= CompressedValueBits)
        telegram.setDataByte(value[0] & CompressedValueMask);
    else
        telegram.getPayload().setBuffer(std::vector<std::uint8_t>(value, value + octets));
    sendTelegramAndWait(port, telegram, groupAddress);
}

void VanticAccess::sendTelegramAndWait(KnxPort& port, tarvo::knx::AbstractFrame& telegram, unsigned short destination)
{
    telegram.setDestAddress(destination);
    auto packet = std::make_shared<tarvo::access::KnxPacket>(telegram);
    const tarvo::connector::ScopedConnectorSemaphore count(port);
    port.getStack()->send(std::move(packet));
}

struct VanticAccess::GroupObjectWait
{
    explicit GroupObjectWait(unsigned short address)
        : groupAddress(address)
    {
    }

    const unsigned short groupAddress;
    Poco::Event answered{Poco::Event::EVENT_AUTORESET};
    std::mutex mutex;
    std::shared_ptr<tarvo::access::KnxPacket> answer;
};

int VanticAccess::readGroupObject(unsigned short groupAddress, unsigned char* buffer, unsigned int bufferSize,
                                  unsigned int timeout)
{
    return VanticBoundary::value(0, [=] {
        const HeldPort held{getAccessPort()};
        getOpenPort(held.port);
        VanticBoundary::checkPointer(buffer, "buffer");
        GroupObjectWait wait(groupAddress);
        {
            // Connected before the request leaves, so that a quick answer is not missed.
            const GatedSlot slot(held.port->getPacketSignalRx(),
                                 [&wait](const std::shared_ptr<tarvo::connector::Packet>& packet) {
                                     onGroupObjectResponse(packet, wait);
                                 });
            GroupReadTelegram request;
            request.setDestAddress(groupAddress);
            auto packet = std::make_shared<tarvo::access::KnxPacket>(request);
            {
                Poco::FastMutex::ScopedLock lock(_portMutex);
                held.port->getStack()->send(std::move(packet));
            }
            wait.answered.tryWait(static_cast<long>(timeout));
        }
        std::shared_ptr<tarvo::access::KnxPacket> answer;
        {
            std::lock_guard<std::mutex> lock(wait.mutex);
            answer = std::move(wait.answer);
        }
        if (!answer)
            return 0;
        const std::vector<std::uint8_t>& bytes = answer->getBuffer();
        if (bytes.size() > bufferSize)
            throwBufferOverflow("ReadGroupObject", bytes.size(), bufferSize);
        std::copy(bytes.begin(), bytes.end(), buffer);
        return static_cast<int>(bytes.size());
    });
}

void VanticAccess::onGroupObjectResponse(const std::shared_ptr<tarvo::connector::Packet>& packet,
                                         GroupObjectWait& wait) noexcept
{
    VanticBoundary::silent([&] {
        const auto telegram = tarvo::access::KnxPacket::convert(packet);
        if (!telegram)
            return;
        GroupAnswerTelegram answer;
        answer.read(telegram->getBuffer());
        // isValid() asks for the message code and the APCI too; the source is not compared.
        if (!answer.isValid() || answer.getDestAddress() != wait.groupAddress)
            return;
        {
            std::lock_guard<std::mutex> lock(wait.mutex);
            wait.answer = telegram;
        }
        wait.answered.set();
    });
}

void VanticAccess::letGo(std::shared_ptr<KnxPort> port)
{
    VanticAccessHolder::dispose(std::move(port));
}

void VanticAccess::closeUnsafe()
{
    const auto port = getAccessPort();
    if (!port)
        return;
    port->close();
    disconnectSignals();
}

template <typename Argument>
void VanticAccess::dispatch(const std::weak_ptr<VanticAccess>& facade, void (VanticAccess::*handler)(Argument),
                            Argument argument) noexcept
{
    // The scope outlives the holder, so a facade let go here is disposed of later.
    const VanticCallbackScope scope;
    VanticBoundary::silent([&] {
        if (const auto held = facade.lock())
            ((*held).*handler)(std::move(argument));
    });
}

void VanticAccess::connectSignals(KnxPort& port)
{
    using PacketPtr = std::shared_ptr<tarvo::connector::Packet>;
    const std::weak_ptr<VanticAccess> self = weak_from_this();
    _portPacketConnection = port.getPacketSignalRx().connect(
        [self](PacketPtr packet) { dispatch(self, &VanticAccess::onSecPacket, std::move(packet)); });
    _stackPacketConnection = port.getStack()->getPacketSignalRx().connect(
        [self](PacketPtr packet) { dispatch(self, &VanticAccess::onPacket, std::move(packet)); });
    _eventConnection =
        port.getEventSignal().connect([self](unsigned long event) { dispatch(self, &VanticAccess::onEvent, event); });
}

void VanticAccess::disconnectSignals()
{
    _portPacketConnection.disconnect();
    _stackPacketConnection.disconnect();
    _eventConnection.disconnect();
}

void VanticAccess::onPacket(std::shared_ptr<tarvo::connector::Packet> packet)
{
    if (const auto telegram = tarvo::access::KnxPacket::convert(packet))
        callback(telegram->getBuffer(), ReceivedTelegram);
}

void VanticAccess::onSecPacket(std::shared_ptr<tarvo::connector::Packet> packet)
{
    const auto telegram = tarvo::access::KnxPacket::convert(packet);
    if (!telegram)
        return;
    const std::vector<std::uint8_t>& bytes = telegram->getBuffer();
    if (isDataSec(bytes.data(), static_cast<unsigned int>(bytes.size())))
        callback(bytes, DataSecureTelegram);
}

void VanticAccess::onEvent(unsigned long event)
{
    EventFunction function = nullptr;
    void* userData = nullptr;
    std::shared_ptr<tarvo::connector::SlotGate> gate;
    {
        Poco::FastMutex::ScopedLock lock(_callbackMutex);
        function = _eventCallback;
        userData = _eventUserData;
        gate = _eventGate;
    }
    if (function != nullptr)
        gate->call([&] { function(_handle, static_cast<unsigned int>(event), userData); });
}

void VanticAccess::callback(const std::vector<unsigned char>& telegram, int kind)
{
    if (telegram.empty())
        return;
    std::vector<TelegramCallbackEntry> callbacks;
    {
        Poco::FastMutex::ScopedLock lock(_callbackMutex);
        for (const auto& entry : _telegramCallbacks)
        {
            if (entry.second.kind == kind)
                callbacks.push_back(entry.second);
        }
    }
    const auto length = static_cast<unsigned int>(telegram.size());
    for (const TelegramCallbackEntry& entry : callbacks)
    {
        entry.gate->call([&] {
            VanticBoundary::silent([&] { entry.function(telegram.data(), length, entry.userData); });
        });
    }
}

// Settings

void VanticAccess::checkPointers(OutputPointers pointers)
{
    for (const auto& [pointer, name] : pointers)
        VanticBoundary::checkPointer(pointer, name);
}

template <typename Body>
int VanticAccess::onOpenPort(OutputPointers pointers, Body&& body)
{
    return underPortMutex([&] {
        checkPointers(pointers);
        const auto port = getAccessPort();
        getOpenPort(port);
        body(*port);
    });
}

template <typename Body>
int VanticAccess::onHeldOpenPort(OutputPointers pointers, Body&& body)
{
    return VanticBoundary::status([&] {
        checkPointers(pointers);
        const HeldPort held{getAccessPort()};
        getOpenPort(held.port);
        body(*held.port);
    });
}

template <typename Body>
int VanticAccess::onAnyPort(OutputPointers pointers, Body&& body)
{
    return underPortMutex([&] {
        checkPointers(pointers);
        body(getAccessPort());
    });
}

template <typename Store>
int VanticAccess::storePending(Store&& store)
{
    return underPortMutex([&] {
        throwIfOpen(getAccessPort());
        store(_pendingSettings);
    });
}

template <typename Kind>
Kind& VanticAccess::portOfKind(KnxPort* port, const char* required)
{
    auto* kind = dynamic_cast<Kind*>(port);
    if (kind == nullptr)
        throw tarvo::access::AccessPortException(required);
    return *kind;
}

int VanticAccess::getAccessPortIndividualAddress(unsigned short* address)
{
    return onOpenPort({{address, "address"}},
                      [=](KnxPort& port) { *address = static_cast<unsigned short>(port.getIndividualAddress()); });
}

int VanticAccess::setAccessPortIndividualAddress(unsigned short address)
{
    return onOpenPort({}, [=](KnxPort& port) { port.setIndividualAddress(address); });
}

int VanticAccess::getAccessPortLayer(unsigned short* layer)
{
    return onOpenPort({{layer, "layer"}},
                      [=](KnxPort& port) { *layer = static_cast<unsigned short>(port.getLayer() & 0xFFFFu); });
}

int VanticAccess::setAccessPortLayer(unsigned short layer)
{
    return onOpenPort({}, [=](KnxPort& port) { port.setLayer(layer); });
}

int VanticAccess::getAccessPortFilterRfDomainAddress(bool* enabled)
{
    return onOpenPort({{enabled, "enabled"}},
                      [=](KnxPort& port) { *enabled = port.isFilterRfDomainAddressEnabled(); });
}

int VanticAccess::setAccessPortFilterRfDomainAddress(bool enabled)
{
    return onOpenPort({}, [=](KnxPort& port) { port.setFilterRfDomainAddress(enabled); });
}

int VanticAccess::getAccessPortRfDomainAddress(unsigned char* address)
{
    return onOpenPort({{address, "rf_domain_address"}}, [=](KnxPort& port) {
        std::vector<std::uint8_t> octets;
        copySixOctets(port.getRfDomainAddress(octets), address, "Invalid Rf Domain Address format");
    });
}

int VanticAccess::setAccessPortRfDomainAddress(const unsigned char* address)
{
    return onOpenPort({{address, "rf_domain_address"}}, [=](KnxPort& port) {
        port.setRfDomainAddress(std::vector<std::uint8_t>(address, address + AddressOctets));
    });
}

int VanticAccess::getAccessPortSerialNumber(unsigned char* serialNumber)
{
    return onOpenPort({{serialNumber, "serial_number"}}, [=](KnxPort& port) {
        std::vector<std::uint8_t> octets;
        copySixOctets(port.getSerialNumber(octets), serialNumber, "Invalid Serial Number format");
    });
}

int VanticAccess::setAccessPortSerialNumber(const unsigned char* serialNumber)
{
    return onOpenPort({{serialNumber, "serial_number"}}, [=](KnxPort& port) {
        port.setSerialNumber(std::vector<std::uint8_t>(serialNumber, serialNumber + AddressOctets));
    });
}

int VanticAccess::getMaxApduLength(unsigned int* length)
{
    return onOpenPort({{length, "length"}}, [=](KnxPort& port) { *length = port.getMaxApduLength(); });
}

int VanticAccess::getKnxBusState(bool cached, unsigned int* state)
{
    return onAnyPort({{state, "bus_state"}}, [=](const std::shared_ptr<KnxPort>& port) {
        auto& usb = portOfKind<tarvo::access::UsbPort>(port.get(), UsbPortRequired);
        getOpenPort(port);
        if (!cached)
            usb.readBusState();
        *state = usb.getKnxBusState();
    });
}

int VanticAccess::getAccessPortTunnelIndividualAddress(unsigned short* address)
{
    return onOpenPort({{address, "address"}}, [=](KnxPort& port) {
        *address = portOfKind<tarvo::access::TunnelingPort>(&port, TunnelingPortRequired).getTunnelIndividualAddress();
    });
}

int VanticAccess::setAccessPortTunnelIndividualAddress(unsigned short address)
{
    return onOpenPort({}, [=](KnxPort& port) {
        portOfKind<tarvo::access::TunnelingPort>(&port, TunnelingPortRequired).setTunnelIndividualAddress(address);
    });
}

int VanticAccess::isAccessPortTunnelingSecure(bool* secure)
{
    return onOpenPort({{secure, "secure"}}, [=](KnxPort& port) {
        *secure = portOfKind<tarvo::access::TunnelingPort>(&port, TunnelingPortRequired).isTunnelingServiceSecure();
    });
}

int VanticAccess::getAccessPortAdditionalIndividualAddresses(unsigned short* addresses, unsigned int* count)
{
    return onHeldOpenPort({{addresses, "addresses"}, {count, "count"}}, [=](KnxPort& port) {
        const std::vector<unsigned short> list =
            portOfKind<tarvo::access::TunnelingPort>(&port, TunnelingPortRequired).getAdditionalIndividualAddresses();
        if (list.empty())
        {
            *count = 0;
            return;
        }
        if (*count < list.size())
            throw tarvo::access::AccessPortException(BufferTooSmall, TARVO_ERROR_BUFFER_TOO_SMALL);
        std::copy(list.begin(), list.end(), addresses);
        *count = static_cast<unsigned int>(list.size());
    });
}

int VanticAccess::setAccessPortAdditionalIndividualAddresses(const unsigned short* addresses, unsigned short count)
{
    return onHeldOpenPort({}, [=](KnxPort& port) {
        auto& tunnel = portOfKind<tarvo::access::TunnelingPort>(&port, TunnelingPortRequired);
        std::vector<unsigned short> list;
        if (count != 0)
        {
            VanticBoundary::checkPointer(addresses, "addresses");
            list.assign(addresses, addresses + count);
        }
        tunnel.setAdditionalIndividualAddresses(list);
    });
}

int VanticAccess::getAccessPortFilterDestination(bool* enabled)
{
    return onHeldOpenPort({{enabled, "enabled"}}, [=](KnxPort& port) {
        *enabled =
            portOfKind<tarvo::access::RoutingPort>(&port, DestinationFilterPortRequired).isFilterDestinationEnabled();
    });
}

int VanticAccess::setAccessPortFilterDestination(bool enabled)
{
    return onHeldOpenPort({}, [=](KnxPort& port) {
        portOfKind<tarvo::access::RoutingPort>(&port, DestinationFilterPortRequired).setFilterDestination(enabled);
    });
}

int VanticAccess::isAccessPortRoutingSecure(bool* secure)
{
    return onAnyPort({{secure, "secure"}}, [=](const std::shared_ptr<KnxPort>& port) {
        *secure = portOfKind<tarvo::access::RoutingPort>(port.get(), RoutingPortRequired).isSecure();
    });
}

int VanticAccess::getAccessPortTunnelUserId(unsigned char* userId)
{
    return onAnyPort({{userId, "user_id"}}, [=](const std::shared_ptr<KnxPort>& port) {
        if (port)
        {
            auto& tunnel = portOfKind<tarvo::access::TunnelingPort>(port.get(), TunnelingPortRequired);
            if (tunnel.isOpen())
            {
                *userId = tunnel.getUserId();
                return;
            }
        }
        // What the next tunnelling port would use: the pending id, else a new port's own.
        tarvo::access::TunnelingPort next;
        next.join(_pendingSettings, true);
        *userId = next.getUserId();
    });
}

int VanticAccess::setRequestedTunnelIndividualAddress(unsigned short address)
{
    return storePending([=](VanticPendingSettings& pending) {
        pending.setProperty(tarvo::access::TunnelingPort::RequestedTunnelIndividualAddress, Poco::UInt16(address));
    });
}

int VanticAccess::setAccessPortTunnelCredentials(unsigned char userId, const char* password)
{
    return storePending([=](VanticPendingSettings& pending) {
        pending.storeText(tarvo::access::TunnelingPort::Password, password);
        pending.setProperty(tarvo::access::TunnelingPort::UserId, Poco::UInt8(userId));
    });
}

int VanticAccess::setAccessPortTunnelUserId(unsigned char userId)
{
    return storePending([=](VanticPendingSettings& pending) {
        pending.setProperty(tarvo::access::TunnelingPort::UserId, Poco::UInt8(userId));
    });
}

int VanticAccess::setAccessPortTunnelAuthenticationCode(const char* code)
{
    return storePending([=](VanticPendingSettings& pending) {
        pending.storeText(tarvo::access::TunnelingPort::AuthenticationCode, code);
    });
}

int VanticAccess::setAccessPortRoutingBackboneKey(const char* key)
{
    return storePending([=](VanticPendingSettings& pending) {
        std::string text = VanticPendingSettings::textOf(key);
        const tarvo::utility::ScopedWipe<std::string> wipeText(text);
        std::vector<std::uint8_t> bytes = tarvo::utility::hex2bytes(text);
        pending.storeBytes(tarvo::access::RoutingPort::BackboneKey, bytes);
    });
}

// Local device management

std::shared_ptr<tarvo::access::LocalDeviceManagementEmiC> VanticAccess::getLocalDeviceManagement(KnxPort& port)
{
    std::shared_ptr<tarvo::access::LocalDeviceManagementEmiC> management;
    if (port.getProtocol() == tarvo::access::Protocol::cEMI)
        management = std::dynamic_pointer_cast<tarvo::access::LocalDeviceManagementEmiC>(
            port.getLocalDeviceManager().getManagementImpl());
    if (!management)
        throw tarvo::access::AccessPortException("Unsupported");
    return management;
}

int VanticAccess::mPropertyValueRead(unsigned short objectType, unsigned short objectInstance,
                                     unsigned short propertyId, unsigned char count, unsigned short startIndex,
                                     unsigned char* data, unsigned int* dataLength)
{
    return onHeldOpenPort({{data, "data"}, {dataLength, "data_length"}}, [=](KnxPort& port) {
        std::vector<std::uint8_t> octets;
        getLocalDeviceManagement(port)->readData(objectType, static_cast<std::uint8_t>(objectInstance),
                                                 static_cast<std::uint8_t>(propertyId), count, startIndex, octets);
        VanticHelper::copyOut(octets, data, dataLength);
    });
}

int VanticAccess::mPropertyValueWrite(unsigned short objectType, unsigned short objectInstance,
                                      unsigned short propertyId, unsigned char count, unsigned short startIndex,
                                      const unsigned char* data, unsigned int dataLength, unsigned char* status)
{
    return onHeldOpenPort({{status, "status"}}, [=](KnxPort& port) {
        const std::vector<std::uint8_t> octets = inputOctets(data, dataLength, "data");
        getLocalDeviceManagement(port)->writeData(objectType, static_cast<std::uint8_t>(objectInstance),
                                                  static_cast<std::uint8_t>(propertyId), count, startIndex, octets);
        *status = 0;
    });
}

void VanticAccess::functionProperty(KnxPort& port, bool command, unsigned short objectType,
                                    unsigned short objectInstance, unsigned short propertyId,
                                    const std::vector<std::uint8_t>& input, unsigned char* returnCode,
                                    unsigned char* output, unsigned int* outputLength)
{
    const auto management = getLocalDeviceManagement(port);
    const auto instance = static_cast<std::uint8_t>(objectInstance);
    const auto id = static_cast<std::uint8_t>(propertyId);
    std::uint8_t code = 0;
    std::vector<std::uint8_t> octets;
    if (command)
        management->writeFunction(objectType, instance, id, input, code, octets);
    else
        management->readFunction(objectType, instance, id, input, code, octets);
    // The return code reaches the host also when the output does not fit.
    *returnCode = code;
    VanticHelper::copyOut(octets, output, outputLength);
}

int VanticAccess::mFunctionPropertyCommand(unsigned short objectType, unsigned short objectInstance,
                                           unsigned short propertyId, const unsigned char* input,
                                           unsigned int inputLength, unsigned char* returnCode,
                                           unsigned char* output, unsigned int* outputLength)
{
    return onHeldOpenPort({{returnCode, "return_code"}, {output, "result_data"}, {outputLength, "result_length"}},
                          [=](KnxPort& port) {
                              functionProperty(port, true, objectType, objectInstance, propertyId,
                                               inputOctets(input, inputLength, "data"), returnCode, output,
                                               outputLength);
                          });
}

int VanticAccess::mFunctionPropertyStateRead(unsigned short objectType, unsigned short objectInstance,
                                             unsigned short propertyId, const unsigned char* input,
                                             unsigned int inputLength, unsigned char* returnCode,
                                             unsigned char* output, unsigned int* outputLength)
{
    return onOpenPort({{returnCode, "return_code"}, {output, "result_data"}, {outputLength, "result_length"}},
                      [=](KnxPort& port) {
                          functionProperty(port, false, objectType, objectInstance, propertyId,
                                           inputOctets(input, inputLength, "data"), returnCode, output,
                                           outputLength);
                      });
}

void throwIfOpen(const std::shared_ptr<KnxPort>& port)
{
    if (port && port->isOpen())
        throw tarvo::access::AccessPortException("Access Port is not closed");
}

void getOpenPort(const std::shared_ptr<KnxPort>& port)
{
    if (!port || !port->isOpen())
        throw tarvo::access::PortOpenException("Access Port is not open");
}

void checkTelegramPointer(const unsigned char* telegram, unsigned int length)
{
    if (telegram == nullptr)
        throw tarvo::access::AccessPortException("Null Telegram Pointer");
    if (length == 0)
        throw tarvo::access::AccessPortException("Invalid Telegram Exception");
}
