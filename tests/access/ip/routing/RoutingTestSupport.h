#pragma once

#include "connector/Packet.h"
#include "connector/QueueConnector.h"
#include "support/KnxdNamespace.h"
#include "support/ScriptedRouter.h"
#include "support/TelegramBytes.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarvo::test::routing {

inline const std::string SystemSetupGroup = "224.0.23.12";
inline const std::string OtherGroup = "239.192.3.4";
inline const std::string Loopback = "127.0.0.1";
/// Another host on the loopback interface.
inline const std::string OtherLoopbackHost = "127.0.0.2";

constexpr std::uint16_t RoutingIndication = 0x0530;
constexpr std::uint16_t RoutingBusy = 0x0532;
constexpr std::uint16_t RoutingSystemBroadcast = 0x0533;

/// A cEMI link frame: message code, no additional information, control fields, addresses and
/// the APDU from its TPCI octet (NPDU length counted).
inline Bytes cemi(std::uint8_t code, std::uint8_t controlField1, std::uint8_t controlField2, std::uint16_t source,
                  std::uint16_t destination, const Bytes& apdu)
{
    Bytes bytes{code,
                0x00,
                controlField1,
                controlField2,
                static_cast<std::uint8_t>(source >> 8),
                static_cast<std::uint8_t>(source & 0xFF),
                static_cast<std::uint8_t>(destination >> 8),
                static_cast<std::uint8_t>(destination & 0xFF),
                static_cast<std::uint8_t>(apdu.empty() ? 0 : apdu.size() - 1)};
    bytes.insert(bytes.end(), apdu.begin(), apdu.end());
    return bytes;
}

/// A GroupValue_Write of 1 to 1/2/3 (group, hop count 6).
inline Bytes groupWrite(std::uint8_t code = 0x29, std::uint8_t controlField1 = 0xBC, std::uint16_t source = 0x1105)
{
    return cemi(code, controlField1, 0xE0, source, 0x0A03, {0x00, 0x81});
}

/// The next packet of the connector's receive queue within the time, or none.
inline std::shared_ptr<connector::Packet> nextPacket(connector::QueueConnector& connector, long milliseconds)
{
    try
    {
        return connector.waitReceive(milliseconds);
    }
    catch (const Poco::TimeoutException&)
    {
        return nullptr;
    }
}

} // namespace tarvo::test::routing
