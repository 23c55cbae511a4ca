#pragma once

#include "support/SimulatedBus.h"
#include "support/SimulatedTransportDevice.h"

#include "knx/GenericTelegram.h"
#include "knx/cemi/Frame.h"

#include <Poco/Exception.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::test {

/// Telegrams of the transport connection between this side (address kOwnAddress) and a
/// peer, and a short text of what a telegram is ("req DATA 3", "ind DISCONNECT neg"), so
/// that tests state the traffic they expect in a readable form.
namespace transport {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kOwnAddress = 0x1101;
constexpr std::uint16_t kPeer = 0x1105;

inline Bytes connectTpdu()
{
    return {0x80};
}

inline Bytes disconnectTpdu()
{
    return {0x81};
}

inline Bytes ackTpdu(std::uint8_t sequenceNumber)
{
    return {static_cast<std::uint8_t>(0xC2 | (sequenceNumber << 2))};
}

inline Bytes nackTpdu(std::uint8_t sequenceNumber)
{
    return {static_cast<std::uint8_t>(0xC3 | (sequenceNumber << 2))};
}

/// Connected data: a device-descriptor read (type 0) with the sequence number.
inline Bytes dataTpdu(std::uint8_t sequenceNumber)
{
    return SimulatedTransportDevice::connectedTpdu(sequenceNumber, {0x03, 0x00});
}

inline Bytes request(const Bytes& tpdu, std::uint16_t peer = kPeer)
{
    return SimulatedTransportDevice::request(peer, tpdu);
}

inline Bytes indication(const Bytes& tpdu, std::uint16_t peer = kPeer)
{
    return SimulatedRemoteDevices::indication(peer, kOwnAddress, tpdu);
}

/// The interface's confirmation of request(tpdu, peer); `negative` sets the confirm flag.
inline Bytes confirmation(const Bytes& tpdu, bool negative = false, std::uint16_t peer = kPeer)
{
    Bytes bytes = request(tpdu, peer);
    bytes[0] = 0x2E;
    if (negative)
        bytes[2] |= 0x01;
    return bytes;
}

/// A group write to 1/2/1 (no transport connection).
inline Bytes groupWrite()
{
    return {0x11, 0x00, 0xBC, 0xE0, 0x00, 0x00, 0x0A, 0x01, 0x01, 0x00, 0x81};
}

/// "req", "ind" or "con", the transport service, the sequence number of numbered services,
/// and "neg" when the confirm flag is set.
inline std::string describe(const Bytes& bytes)
{
    knx::GenericTelegram<knx::cemi::Frame, 0, true, false> telegram;
    try
    {
        telegram.read(bytes);
    }
    catch (const Poco::Exception&)
    {
        return "unreadable";
    }
    static const char* const services[] = {"?",    "BROADCAST",  "GROUP", "INDIVIDUAL", "DATA",
                                           "CONNECT", "DISCONNECT", "ACK", "NACK"};
    std::string text;
    switch (telegram.getMessageCode())
    {
    case 0x11:
        text = "req";
        break;
    case 0x29:
        text = "ind";
        break;
    case 0x2E:
        text = "con";
        break;
    default:
        text = "code " + std::to_string(telegram.getMessageCode());
    }
    const unsigned type = telegram.getTransportType();
    text += std::string(" ") + services[type < 9 ? type : 0];
    if (type == knx::cemi::Frame::T_Data_Connected || type == knx::cemi::Frame::T_ACK ||
        type == knx::cemi::Frame::T_NACK)
        text += " " + std::to_string(telegram.getSequenceNumber());
    if (telegram.getConfirmFlag() != 0)
        text += " neg";
    return text;
}

} // namespace transport
} // namespace tarvo::test
