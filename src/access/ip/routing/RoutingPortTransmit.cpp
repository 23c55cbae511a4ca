/*
 * Sends one telegram at a time: txImpl waits out the delay since the last transmission, turns the
 * telegram into an L_Data.ind if auto adapt is on, wraps it into a routing frame and sends it on
 * _mainChannel. Routing is unacknowledged multicast, so the port then makes the L_Data.con itself
 * and routes it as if received. _transmitMutex covers the whole sequence, including
 * _lastTransmission. A Poco exception from sending is passed to raiseError after the lock is
 * released.
 */
#include "access/ip/routing/RoutingPort.h"

#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "access/ip/details/KnxNetIpPacket.h"
#include "access/ip/routing/KnxNetIpRoutingChannel.h"
#include "frame/knx/DomainAddressSerialNumberWriteIp.h"
#include "frame/knx/LPDU.h"
#include "frame/knx/SecureApdu.h"
#include "frame/knx/SystemNetworkParameterRead.h"
#include "frame/knxnetip/KnxNetIpFrame.h"
#include "knx/BaseTelegramFormatter.h"
#include "knx/GenericTelegram.h"
#include "knx/cemi/Frame.h"
#include "knx/cemi/TelegramView.h"
#include "utility/HexDump.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <chrono>
#include <thread>

// The transmission: pacing, adapting into an L_Data.ind, wrapping into a routing frame, sending on
// the main channel and the port's own confirmation.

namespace tarvo::access {

namespace {

using AnyTelegram = knx::GenericTelegram<knx::cemi::Frame, 0, true, false>;

constexpr std::uint8_t kLRawReq = 0x10;

/// A view of the APDU's octets (the packet's bytes, which outlive it).
template <class View>
View apduView(const frame::Buffer& apdu)
{
    // The view's constructor takes a non-const pointer; the tests below only read through it.
    return View(const_cast<std::uint8_t*>(apdu.getPointer()), apdu.getSize(), frame::Buffer::Reference);
}

// The APDUs that travel as system broadcasts although control field 1 says broadcast.

bool isSystemNetworkParameterBroadcast(const frame::Buffer& apdu)
{
    const auto read = apduView<frame::knx::SystemNetworkParameterRead>(apdu);
    const frame::Buffer testInfo = read.getTestInfo();
    // The size is tested before get(0), so test info of any other length gives false without being
    // read.
    return read.getObjectType() == 0 && read.getPID() == 11 && testInfo.getSize() == 1 && testInfo.get(0) == 0x01;
}

bool isDomainAddressWrite(const frame::Buffer& apdu)
{
    return apduView<frame::knx::DomainAddressSerialNumberWriteIp>(apdu).isValid();
}

/// Tool access, algorithm 1, system broadcast, and service 0 or 2 (bit 2 is not looked at).
bool isSecureSystemBroadcast(const frame::Buffer& apdu)
{
    // Validity comes first, because the security control field is read from the third octet,
    // behind the two octets of the APCI.
    if (!apduView<frame::knx::SecureApdu>(apdu).isValid())
        return false;
    const std::uint8_t scf = apdu.get(2);
    // Example: 0x98 has bits 7 and 3 set, algorithm 1 and service 0, so it passes, as does 0x9A
    // with service 2. 0x99 fails on service 1 and 0x90 on the missing broadcast bit.
    return (scf & 0x80) != 0 && (scf & 0x08) != 0 && ((scf >> 4) & 0x07) == 1 && ((scf & 0x03) == 0 || (scf & 0x03) == 2);
}

struct SystemBroadcastApdu
{
    std::uint16_t apci;
    bool (*test)(const frame::Buffer& apdu);
};

// routingServiceType stops at the first row whose APCI matches, so a second row for the same APCI
// would never be tested.
constexpr SystemBroadcastApdu kSystemBroadcastApdus[] = {
    {0x1C8, &isSystemNetworkParameterBroadcast}, // A_SystemNetworkParameter_Read
    {0x3EE, &isDomainAddressWrite},              // A_DomainAddressSerialNumber_Write (IP)
    {0x3F1, &isSecureSystemBroadcast},           // S-A_Data
};

/// The telegram decoded, changed and encoded again into a new packet.
template <class Change>
std::shared_ptr<KnxPacket> recoded(const std::vector<std::uint8_t>& bytes, Change change)
{
    // The input stays as it is and the change goes into a new packet; sendPacketToBus counts on
    // this when it routes the original after sending.
    AnyTelegram telegram;
    telegram.read(bytes);
    change(telegram);
    return std::make_shared<KnxPacket>(telegram);
}

std::uint8_t messageCodeOf(const std::vector<std::uint8_t>& bytes)
{
    knx::BaseTelegramFormatter code;
    code.read(bytes);
    return code.getMessageCode();
}

} // namespace

void RoutingPort::txImpl(std::shared_ptr<connector::Packet> packet)
{
    const std::shared_ptr<KnxPacket> telegram = KnxPacket::convert(packet);
    if (!telegram)
        return;
    try
    {
        // Held during the wait as well: otherwise two threads could both find the delay elapsed
        // and send back to back.
        std::lock_guard<std::mutex> lock(_transmitMutex);
        waitElapsedDelay();
        sendPacketToBus(telegram);
        // Reached only after a successful send, so a failed telegram does not hold up the next
        // one.
        _lastTransmission.update();
    }
    catch (const Poco::Exception& e)
    {
        // The lock went with the try block: what the record or the error sets off may send on
        // this port or close it.
        if (logger().information())
            logger().information(fmt::format("Error in txImpl, {}", e.displayText()));
        raiseError(e);
    }
}

void RoutingPort::waitElapsedDelay()
{
    // Poco time differences are in microseconds. The cast comes before the multiplication so that
    // a long delay does not overflow 32 bits. Example: a delay of 20 ms with 4300 µs elapsed
    // leaves 15700, and (15700 + 999) / 1000 gives a sleep of 16 ms. Once more time than the delay
    // has passed, the rest is negative and nothing is slept.
    const Poco::Timestamp::TimeDiff delay = static_cast<Poco::Timestamp::TimeDiff>(getDelayTime()) * 1000;
    const Poco::Timestamp::TimeDiff rest = delay - _lastTransmission.elapsed();
    // Whole milliseconds, rounded up so that the delay is never cut short; a rest below 1 ms is
    // not slept. std::this_thread::sleep_for resumes after a signal by itself.
    if (rest >= 1000)
        std::this_thread::sleep_for(std::chrono::milliseconds((rest + 999) / 1000));
}

// Observers of the transmission get the telegram as the caller passed it, while the confirmation
// is built from the adapted one, since routeDummyConfirm answers only an L_Data.ind. With auto
// adapt off, an L_Data.req therefore goes out without a confirmation.
void RoutingPort::sendPacketToBus(const std::shared_ptr<KnxPacket>& packet)
{
    const std::shared_ptr<KnxPacket> adapted = isAutoAdapt() ? createAdaptedTelegram(packet) : packet;
    const std::shared_ptr<KnxNetIpPacket> frame = wrapKnxPacket(adapted);
    sendToChannel(frame->getBuffer());
    routeTx(packet);
    routeDummyConfirm(adapted);
}

void RoutingPort::sendToChannel(const std::vector<std::uint8_t>& frame)
{
    if (logger().debug())
        logger().information(fmt::format(
            "KNXNet/IP tx: {}",
            utility::HexDump::datagram(frame.data(), frame.size(), utility::KnxNetIpFraming::Versions::versionOne())));
    // Throwing, rather than returning, keeps sendPacketToBus from reporting and confirming a
    // telegram that never left.
    if (!_mainChannel)
        throw PortOpenException("The routing channel is not open");
    _mainChannel->send(std::make_shared<KnxNetIpPacket>(frame));
}

// Changes only L_Data.req, L_Data.ind and L_Raw.req; any other message code returns the same
// packet. If recoding fails with a Poco exception, it is logged and the telegram goes out
// unadapted.
std::shared_ptr<KnxPacket> RoutingPort::createAdaptedTelegram(const std::shared_ptr<KnxPacket>& packet)
{
    try
    {
        const std::vector<std::uint8_t>& bytes = packet->getBuffer();
        const std::uint8_t code = messageCodeOf(bytes);
        if (code != knx::cemi::LDataReq && code != knx::cemi::LDataInd && code != kLRawReq)
            return packet;
        return recoded(bytes, [this](AnyTelegram& telegram) {
            telegram.setMessageCode(knx::cemi::LDataInd);
            telegram.setRepeatFlag(1);
            // Only an open source address (0) is filled in; one set by the sender is kept.
            if (telegram.getSrcAddress() == 0)
                telegram.setSrcAddress(static_cast<std::uint16_t>(getIndividualAddress()));
        });
    }
    catch (const Poco::Exception& e)
    {
        poco_error(logger(), e.displayText());
    }
    return packet;
}

// Anything that cannot be judged, be it empty, invalid, without an APDU or failing with a Poco
// exception, goes out as a plain routing indication. A cleared system broadcast flag decides at
// once; otherwise the APCI is looked up. For example 0x3EE with a valid domain address write
// becomes a system broadcast, while an APCI outside the table stays an indication.
std::uint16_t RoutingPort::routingServiceType(const std::vector<std::uint8_t>& cemi)
{
    try
    {
        const frame::knx::LPDU lpdu(const_cast<std::uint8_t*>(cemi.data()), cemi.size(), frame::Buffer::Reference);
        if (cemi.empty() || !lpdu.isValid())
            return RoutingIndication;
        if (lpdu.getControlField1().getSystemBroadcastFlag() == 0)
            return RoutingSystemBroadcast;
        if (!lpdu.hasApdu())
            return RoutingIndication;
        const std::uint16_t apci = frame::knx::getApci(lpdu);
        for (const SystemBroadcastApdu& candidate : kSystemBroadcastApdus)
        {
            if (candidate.apci == apci)
                return candidate.test(lpdu.getApduBuffer(false)) ? RoutingSystemBroadcast : RoutingIndication;
        }
    }
    catch (const Poco::Exception&)
    {
    }
    return RoutingIndication;
}

// The service type is taken from the same bytes that go into the frame, that is, after any
// adaption.
std::shared_ptr<KnxNetIpPacket> RoutingPort::wrapKnxPacket(const std::shared_ptr<KnxPacket>& packet)
{
    const std::vector<std::uint8_t>& cemi = packet->getBuffer();
    const frame::knxnetip::KnxNetIpFrame frame(static_cast<knx::ServiceType>(routingServiceType(cemi)), cemi);
    return std::make_shared<KnxNetIpPacket>(frame.getPointer(), frame.getSize());
}

// Poco exceptions end here because the telegram is already on the network: passed on, they would
// make txImpl report a failed send and skip the update of _lastTransmission.
void RoutingPort::routeDummyConfirm(const std::shared_ptr<KnxPacket>& packet)
{
    try
    {
        const std::vector<std::uint8_t>& bytes = packet->getBuffer();
        if (messageCodeOf(bytes) != knx::cemi::LDataInd)
            return;
        KnxPort::routeRx(recoded(bytes, [](AnyTelegram& telegram) {
            telegram.setMessageCode(knx::cemi::LDataCon);
            telegram.setRepeatFlag(1);
        }));
    }
    catch (const Poco::Exception& e)
    {
        poco_error(logger(), e.displayText());
    }
}

} // namespace tarvo::access
