#include "access/core/KnxPort.h"

#include "access/core/KnxPacket.h"
#include "access/core/Protocol.h"
#include "knx/TelegramConverter.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

#include <exception>

// The telegram forms on both sides of the port: cEMI above it, the interface's EMI form below.

namespace tarvo::access {

namespace {

/// The telegram in the other form for an EMI1 or EMI2 interface (a new packet), or the
/// given packet itself for any other protocol and when the conversion fails; a failure is
/// logged at error priority on `log` when it is set. The converter also fails with standard
/// exceptions (a truncated busmonitor frame), and none may reach the thread that sends or
/// receives.
template <typename ReadProtocol, typename Emi1, typename Emi2>
std::shared_ptr<KnxPacket> convertedOr(const std::shared_ptr<KnxPacket>& packet, Poco::Logger* log,
                                       ReadProtocol protocol, Emi1 emi1, Emi2 emi2)
{
    try
    {
        const unsigned int code = protocol();
        if (code != Protocol::EMI1 && code != Protocol::EMI2)
            return packet;
        auto converted = std::make_shared<KnxPacket>(0ul);
        if (code == Protocol::EMI1)
            emi1(packet->getBuffer(), converted->getBuffer());
        else
            emi2(packet->getBuffer(), converted->getBuffer());
        return converted;
    }
    catch (const Poco::Exception& e)
    {
        if (log)
        {
            poco_error(*log, e.displayText());
        }
    }
    catch (const std::exception& e)
    {
        if (log)
        {
            poco_error(*log, e.what());
        }
    }
    return packet;
}

} // namespace

std::shared_ptr<KnxPacket> KnxPort::wrapToInterfaceEmiFormat(const std::shared_ptr<KnxPacket>& packet)
{
    return convertedOr(
        packet, &knxPortLogger(), [this] { return getProtocol(); }, &knx::TelegramConverter::convertEmiCToEmi1,
        &knx::TelegramConverter::convertEmiCToEmi2);
}

std::shared_ptr<KnxPacket> KnxPort::wrapFromInterfaceEmiFormat(const std::shared_ptr<KnxPacket>& packet,
                                                               bool logErrors)
{
    // The EMI1 codes mean different telegrams in different layers.
    const auto emi1 = [this](const std::vector<std::uint8_t>& wire, std::vector<std::uint8_t>& cemi) {
        knx::TelegramConverter::convertEmi1ToEmiC(wire, cemi, getLayer());
    };
    return convertedOr(
        packet, logErrors ? &knxPortLogger() : nullptr, [this] { return getProtocol(); }, emi1,
        &knx::TelegramConverter::convertEmi2ToEmiC);
}

} // namespace tarvo::access
