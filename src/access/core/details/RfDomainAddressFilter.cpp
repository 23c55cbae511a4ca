/*
 * Sorts received telegrams by RF domain in two stages. inspect narrows the octets down step by
 * step and either settles on routing or extracts the domain address; shouldRoute then compares
 * that address with the port's own. A telegram that fails to parse with a Poco exception is logged
 * and routed.
 */
#include "access/core/details/RfDomainAddressFilter.h"

#include "access/core/KnxPacket.h"
#include "knx/GenericTelegram.h"
#include "knx/cemi/EmiCodes.h"
#include "knx/cemi/Frame.h"
#include "knx/cemi/RfAdditionalInfo.h"
#include "knx/cemi/TelegramView.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

namespace tarvo::access {

namespace {

using LDataInd = knx::GenericTelegram<knx::cemi::Frame, knx::cemi::LDataInd, true, true>;

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.access.RfDomainAddressFilter");
    return instance;
}

enum class Decision
{
    Route,
    CompareAddress
};

// Steps that decide whether the telegram is an RF L_Data.ind of some domain; fills `address`
// with the domain address it carries when it is.
Decision inspect(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& address)
{
    // The message code alone is read first, so other telegrams are routed without being parsed as
    // an L_Data.ind.
    knx::BaseTelegramFormatter code;
    code.read(bytes);
    if (code.getMessageCode() != knx::cemi::LDataInd)
        return Decision::Route;

    LDataInd telegram;
    telegram.read(bytes);
    if (telegram.getMessageCode() != knx::cemi::LDataInd || !telegram.isValid())
        return Decision::Route;

    knx::cemi::RfAdditionalInfo rf;
    // Checked before the read, so that additional information too short for an RF item leads to
    // routing and not to a logged failure.
    if (telegram.getAdditionalInfoLength() < rf.size())
        return Decision::Route;
    rf.read(telegram.getAdditionalInfoBuffer());
    // A system broadcast is addressed across domains, so its address is not compared.
    if (!rf.isValid() || telegram.isSystemBroadcast())
        return Decision::Route;

    address = rf.getAddress();
    return Decision::CompareAddress;
}

} // namespace

bool RfDomainAddressFilter::shouldRoute(const std::shared_ptr<KnxPacket>& packet,
                                        const std::vector<std::uint8_t>& domainAddress)
{
    if (!packet)
        return true;
    std::vector<std::uint8_t> address;
    try
    {
        if (inspect(packet->getBuffer(), address) == Decision::Route)
            return true;
    }
    catch (const Poco::Exception& e)
    {
        poco_warning(logger(), e.displayText());
        return true;
    }
    // Length and octets must both match: 00 FA 01 02 03 05 is dropped by a port whose domain is 00
    // FA 01 02 03 04.
    return address == domainAddress;
}

} // namespace tarvo::access
