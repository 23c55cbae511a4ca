/*
 * Turns property requests into packets, waits on a connector for their confirmations and compares
 * these with what was asked. The build functions fill a telegram type whose message code is fixed
 * by its template argument and hand it to TelegramExchange for packing. The wait functions give
 * their policies telegrams in which no object or property has been set, so a returned packet is
 * not yet known to belong to the request. That comparison is left to the matching validate
 * function, which has to run on the answer before its data is used. Failures are reported as
 * exceptions throughout.
 */
#include "access/ldm/LocalDeviceManagementEmiC.h"

#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "access/core/TelegramOneOfWaitPolicy.h"
#include "access/core/TelegramWaitPolicy.h"
#include "access/ldm/details/TelegramExchange.h"
#include "knx/GenericTelegram.h"
#include "knx/cemi/M_FuncPropReq.h"
#include "knx/cemi/M_FuncProp_Con.h"
#include "knx/cemi/M_Prop.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

// The steps of the property exchanges: the request telegrams, the waits for their answers and
// the checks of an answer against its request.

namespace tarvo::access {

namespace {

using PropReadReq = knx::GenericTelegram<knx::cemi::M_Prop, 0xFC, false, true>;
using PropWriteReq = knx::GenericTelegram<knx::cemi::M_Prop, 0xF6, true, true>;
using PropReadCon = knx::GenericTelegram<knx::cemi::M_Prop, 0xFB, true, true>;
using PropWriteCon = knx::GenericTelegram<knx::cemi::M_Prop, 0xF5, false, true>;
using PropZeroCode = knx::GenericTelegram<knx::cemi::M_Prop, 0x00, true, true>;
/// Any property message with its data, whatever its code: for judging write confirmations.
using PropAnyCode = knx::GenericTelegram<knx::cemi::M_Prop, 0x00, true, false>;
using FuncPropCommandReq = knx::GenericTelegram<knx::cemi::M_FuncPropReq, 0xF8, false, true>;
using FuncPropStateReadReq = knx::GenericTelegram<knx::cemi::M_FuncPropReq, 0xF9, false, true>;
using FuncPropCon = knx::GenericTelegram<knx::cemi::M_FuncProp_Con, 0xFA, false, true>;

// Sets the three fields that name a property. Reads, writes and function requests share it, so the
// telegram type only has to offer these setters.
template <typename Telegram>
void setHeader(Telegram& telegram, std::uint16_t objectType, std::uint8_t instance, std::uint8_t propertyId)
{
    telegram.setObjectType(objectType);
    telegram.setObjectInstance(instance);
    telegram.setPropertyId(propertyId);
}

// The command and the state read differ only in the Telegram type, and so in the message code.
// Neither sets an element count or start index, so the range checks of setElements do not apply
// here.
template <typename Telegram>
std::shared_ptr<KnxPacket> functionRequest(std::uint16_t objectType, std::uint8_t instance, std::uint8_t propertyId,
                                           const std::vector<std::uint8_t>& data)
{
    Telegram telegram;
    setHeader(telegram, objectType, instance, propertyId);
    telegram.setData(data);
    return TelegramExchange::toPacket(telegram);
}

// The limit itself is accepted and so is zero; only a count above MaxElements raises. The
// parameter is wider than the header field, so the comparison sees the full value.
void checkCount(unsigned int count)
{
    if (count > LocalDeviceManagementEmiC::MaxElements)
        throw Poco::InvalidArgumentException(
            fmt::format("{} elements do not fit a property telegram (at most {})", count,
                        LocalDeviceManagementEmiC::MaxElements));
}

/// The start index field of the property header holds 12 bits: a larger index would name
/// another element.
void checkStartIndex(unsigned int startIndex)
{
    // Twelve bits reach up to 4095 (0x0FFF). Cut to that width, 4097 (0x1001) would turn into 1,
    // which is why the request is refused instead of shortened.
    if (startIndex > LocalDeviceManagementEmiC::MaxStartIndex)
        throw Poco::InvalidArgumentException(
            fmt::format("Start index {} does not fit a property telegram (at most {})", startIndex,
                        LocalDeviceManagementEmiC::MaxStartIndex));
}

/// The request header of a property read or write.
template <typename Telegram>
void setElements(Telegram& telegram, std::uint16_t objectType, std::uint8_t instance, std::uint8_t propertyId,
                 std::uint8_t count, std::uint16_t startIndex)
{
    // Both checks come before the first setter, so a request that is out of range raises before
    // any packet exists.
    checkCount(count);
    checkStartIndex(startIndex);
    setHeader(telegram, objectType, instance, propertyId);
    telegram.setNumberOfElements(count);
    telegram.setStartIndex(startIndex);
}

} // namespace

// Telegrams

std::shared_ptr<KnxPacket> LocalDeviceManagementEmiC::buildPropReadTelegram(std::uint16_t objectType,
                                                                            std::uint8_t instance,
                                                                            std::uint8_t propertyId,
                                                                            std::uint8_t count,
                                                                            std::uint16_t startIndex)
{
    PropReadReq telegram;
    setElements(telegram, objectType, instance, propertyId, count, startIndex);
    return TelegramExchange::toPacket(telegram);
}

// Only the count and the start index are checked here. The data is not compared with the count, so
// the caller must pass octets that are already laid out for that many elements.
std::shared_ptr<KnxPacket> LocalDeviceManagementEmiC::buildPropWriteReqTelegram(
    std::uint16_t objectType, std::uint8_t instance, std::uint8_t propertyId, std::uint8_t count,
    std::uint16_t startIndex, const std::vector<std::uint8_t>& data)
{
    PropWriteReq telegram;
    setElements(telegram, objectType, instance, propertyId, count, startIndex);
    telegram.setData(data);
    return TelegramExchange::toPacket(telegram);
}

std::shared_ptr<KnxPacket> LocalDeviceManagementEmiC::buildFuncPropCommandReqTelegram(
    std::uint16_t objectType, std::uint8_t instance, std::uint8_t propertyId, const std::vector<std::uint8_t>& data)
{
    return functionRequest<FuncPropCommandReq>(objectType, instance, propertyId, data);
}

std::shared_ptr<KnxPacket> LocalDeviceManagementEmiC::buildFuncPropStateReadReqTelegram(
    std::uint16_t objectType, std::uint8_t instance, std::uint8_t propertyId, const std::vector<std::uint8_t>& data)
{
    return functionRequest<FuncPropStateReadReq>(objectType, instance, propertyId, data);
}

// Waits and checks

std::shared_ptr<KnxPacket> LocalDeviceManagementEmiC::wait_PropRead_Con(connector::Connector& connector,
                                                                        unsigned long timeout)
{
    // Serves as the pattern for the policy. It is declared before the policy and therefore
    // destroyed after it.
    PropReadCon expected;
    TelegramWaitPolicy policy(connector, expected);
    return TelegramExchange::await(policy, timeout, "M_PropRead.Con");
}

// Waits for any of three message codes: 0xF5, the regular write confirmation, and 0xFB and 0x00 as
// tolerated substitutes. A substitute is logged as a warning but returned unchanged, so
// validatePropWriteCon has to cope with all three.
std::shared_ptr<KnxPacket> LocalDeviceManagementEmiC::wait_PropWrite_Con(connector::Connector& connector,
                                                                         unsigned long timeout)
{
    PropWriteCon writeCon;
    PropReadCon readCon;
    PropZeroCode zeroCode;
    // The list holds plain pointers to the three local telegrams and owns none of them, so they
    // must stay alive until the wait has returned.
    const std::vector<knx::AbstractFormatter*> expected{&writeCon, &readCon, &zeroCode};
    TelegramOneOfWaitPolicy policy(connector, expected);
    std::shared_ptr<KnxPacket> answer = TelegramExchange::await(policy, timeout, "M_PropWrite.Con");
    // An empty buffer counts as code 0. This avoids reading a first octet that is not there, and
    // such an answer then takes the zero code branch below.
    const std::uint8_t code = answer->getBuffer().empty() ? 0 : answer->getBuffer()[0];
    if (code == PropReadCon::MessageCode)
    {
        poco_warning(logger(), "LocalDeviceManagementEmiC::wait_PropWrite_Con(.): Workaround accept a M_PropRead_Con.");
    }
    else if (code == PropZeroCode::MessageCode)
    {
        poco_warning(logger(),
                     "LocalDeviceManagementEmiC::wait_PropWrite_Con(.): Workaround accept a telegram with message "
                     "code = 0.");
    }
    return answer;
}

// The time-out text names the command confirmation whichever function request came before, so the
// message alone does not tell a command from a state read.
std::shared_ptr<KnxPacket> LocalDeviceManagementEmiC::wait_FuncProp_Con(connector::Connector& connector,
                                                                        unsigned long timeout)
{
    FuncPropCon expected;
    TelegramWaitPolicy policy(connector, expected);
    return TelegramExchange::await(policy, timeout, "M_FuncPropCommand.Con");
}

// Accepts the answer only if it reads as a read confirmation and repeats every field of the
// request. The caller's data is assigned last, so it keeps its old content when any check raises.
void LocalDeviceManagementEmiC::validatePropReadCon(const std::shared_ptr<KnxPacket>& packet,
                                                    std::uint16_t objectType, std::uint8_t instance,
                                                    std::uint8_t propertyId, std::uint8_t count,
                                                    std::uint8_t elementSize, std::uint16_t startIndex,
                                                    std::vector<std::uint8_t>& data)
{
    // Built up front because both throws below use it, one with the device's error text added.
    const std::string failure = fmt::format("Read local device mgmt failed (ot={}, pid={})", objectType, propertyId);
    PropReadCon answer;
    const bool readable = TelegramExchange::readsInto(answer, *packet);
    // Tested before the general comparison, because otherwise a refusal would end in the plain
    // failure message and the error text sent by the interface would be lost.
    if (readable && answer.isNegativeResponse() && answer.getMessageCode() == PropReadCon::MessageCode)
        throw InvalidTelegramException(fmt::format("{}: Negative response: {}", failure, answer.getErrorString()));
    // Three elements of two octets, for example, must bring 3 * 2 = 6 octets of data. An
    // elementSize of 0 gives 0, which turns the size comparison below off, for callers that cannot
    // tell the size beforehand.
    const unsigned int expectedSize = static_cast<std::uint8_t>(count * elementSize);
    // The order matters: when the packet could not be read, the evaluation stops at the first
    // operand and no field of the half-filled answer is looked at.
    const bool matches = readable && answer.isValid() && answer.getObjectType() == objectType &&
                         answer.getObjectInstance() == instance && answer.getPropertyId() == propertyId &&
                         answer.getNumberOfElements() == count && answer.getStartIndex() == startIndex &&
                         (expectedSize == 0 || answer.getData().size() == expectedSize);
    if (!matches)
        throw InvalidTelegramException(failure);
    data = answer.getData();
}

// Judges a write by the header fields that its confirmation repeats. It returns normally on
// success and hands nothing back. The refusal is tested first, so that its error text is reported
// and not a mismatch.
void LocalDeviceManagementEmiC::validatePropWriteCon(const std::shared_ptr<KnxPacket>& packet,
                                                     std::uint16_t objectType, std::uint8_t instance,
                                                     std::uint8_t propertyId, std::uint16_t startIndex)
{
    PropAnyCode answer;
    // Read directly and not through readsInto, so an exception raised by the read reaches the
    // caller as it is. The telegram type has to take whichever code wait_PropWrite_Con let
    // through.
    answer.read(packet->getBuffer());
    // Every accepted form (write confirmation or the workaround forms) reports failure the
    // same way: no elements, the error code as first data octet.
    if (answer.isNegativeResponse())
        throw WriteLocalDeviceMgmtException("Negative response: " + answer.getErrorString());
    // The confirmation carries only the 12 bits of the start index, so the requested one is cut to
    // the same width: 0x1005 would be compared as 0x005. Values that passed checkStartIndex are
    // compared in the same way.
    if (answer.getObjectType() != objectType || answer.getObjectInstance() != instance ||
        answer.getPropertyId() != propertyId || answer.getStartIndex() != (startIndex & 0x0FFF))
        throw WriteLocalDeviceMgmtException(
            fmt::format("Write local device mgmt failed (ot={}, pid={}): the confirmation answers ot={}, pid={}, "
                        "start index {}",
                        objectType, propertyId, answer.getObjectType(), answer.getPropertyId(),
                        answer.getStartIndex()));
}

// Checks only that the answer belongs to the request. The return code is handed out without being
// judged, so the caller must look at it to learn whether the function succeeded. Both outputs stay
// untouched when the check raises.
void LocalDeviceManagementEmiC::validateFuncPropCon(const std::shared_ptr<KnxPacket>& packet,
                                                    std::uint16_t objectType, std::uint8_t instance,
                                                    std::uint8_t propertyId, std::uint8_t& returnCode,
                                                    std::vector<std::uint8_t>& data)
{
    FuncPropCon answer;
    const bool readable = TelegramExchange::readsInto(answer, *packet);
    if (!readable || !answer.isValid() || answer.getObjectType() != objectType ||
        answer.getObjectInstance() != instance || answer.getPropertyId() != propertyId)
        throw InvalidTelegramException(
            fmt::format("Local device mgmt failed (ot={}, pid={})", objectType, propertyId));
    returnCode = answer.getReturnCode();
    data = answer.getData();
}

} // namespace tarvo::access
