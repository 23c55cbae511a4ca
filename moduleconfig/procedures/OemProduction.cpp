/*
 * Exchanges the version, the authorisation and the production items with a module's OEM production
 * object. The version is read as a property value, while the other commands go through a
 * FunctionPropertyExchange created for each call. Nothing is kept between calls, so the order of
 * authorising, writing and ending is up to the caller. Each facade code other than 0 passes
 * through fail, which decides whether the failure counts as silence of the module or as its
 * answer.
 */
#include "procedures/OemProduction.h"

#include "FunctionPropertyExchange.h"
#include "NoAnswerException.h"
#include "ProductionItem.h"
#include "VanticServicePort.h"

#include <Poco/Bugcheck.h>
#include <Poco/Exception.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string>

namespace tarvo::moduleconfig::procedures {

namespace {

std::string itemText(std::uint16_t item)
{
    // Item 2 gives "item 2 (serial number)", while a number without an entry, such as 9, gives
    // just "item 9".
    const ProductionItem* known = ProductionItem::ofOemItem(item);
    return known == nullptr ? fmt::format("item {}", item) : fmt::format("item {} ({})", item, known->name);
}

static_assert(OemProduction::AuthorizeHeadLength <= FunctionPropertyExchange::MaxHeadLength &&
                  OemProduction::ItemHeadLength <= FunctionPropertyExchange::MaxHeadLength &&
                  OemProduction::KeyLength <= FunctionPropertyExchange::MaxValueLength &&
                  OemProduction::MaxItemLength <= FunctionPropertyExchange::MaxValueLength &&
                  OemProduction::AuthorizeAnswerLength <= FunctionPropertyExchange::MaxAnswerRoom,
              "every command and answer of the OEM production object fits an exchange");

/// The failure of an exchange with the facade's code: the code itself for a module that did not
/// answer, which ends the operation with it (NoAnswerException), otherwise the message.
[[noreturn]] void fail(int code, const std::string& message)
{
    // The distinction steers the callers: a NoAnswerException keeps its code, stops
    // OemAuthorization::run from sending the end command and becomes the result of
    // OperationFrame::run. With the plain exception the code survives only in the message text.
    // TARVO_ERROR_BUFFER_TOO_SMALL, for example, takes the second way.
    if (isNoAnswerCode(code))
        throw NoAnswerException(message, code);
    throw Poco::Exception(message);
}

/// An exchange with a function property of the OEM production object of the module at target.
FunctionPropertyExchange oemFunction(VanticServicePort& port, std::uint16_t target, std::uint16_t property)
{
    return FunctionPropertyExchange(port, target, OemProduction::ObjectType, OemProduction::ObjectInstance, property);
}

} // namespace

void OemProduction::readOemProductionVersion(VanticServicePort& port, std::uint16_t target, std::uint16_t* version)
{
    std::array<std::uint8_t, VersionLength> answer{};
    // Goes in as the room in the answer and is compared afterwards as the length received.
    std::uint32_t length = VersionLength;
    if (const int code = port.extPropertyValueRead(target, ObjectType, ObjectInstance, VersionProperty, 1, 1,
                                                   answer.data(), &length))
        fail(code, fmt::format("Get OEM Production version returnes with {}", code));
    // The check comes before the octets are combined, so a version of another length leaves
    // *version untouched. The first octet is the high one: 0x01 0x02 gives 0x0102, which is 258.
    if (length != VersionLength)
        throw Poco::DataFormatException(
            fmt::format("The OEM production version is {} octets long, expected {}", length, VersionLength));
    *version = static_cast<std::uint16_t>((answer[0] << 8) | answer[1]);
}

void OemProduction::sendAuthorizeCommand(VanticServicePort& port, std::uint16_t target, std::uint8_t subCommand,
                                         const std::uint8_t* first, const std::uint8_t* last)
{
    // A null first means no key and gives length 0 without any pointer arithmetic.
    const auto keyLength = static_cast<std::uint32_t>(first == nullptr ? 0 : last - first);
    // A key is sent whole or not at all; a partial one throws here, before anything reaches the
    // module.
    poco_assert(keyLength == 0 || keyLength == KeyLength);
    FunctionPropertyExchange exchange = oemFunction(port, target, AuthorizeProperty);
    if (const int code = exchange.command({0x00, subCommand}, first, keyLength, AuthorizeAnswerLength))
        fail(code, fmt::format("Authorize CMD ({}) returnes with {}", subCommand, code));
}

void OemProduction::writeProductionItem(VanticServicePort& port, std::uint16_t target, std::uint16_t item,
                                        const std::uint8_t* value, std::uint32_t length)
{
    // Checked before the exchange is set up, so a value that is too long throws without a command
    // being sent.
    poco_assert(length <= MaxItemLength);
    FunctionPropertyExchange exchange = oemFunction(port, target, ItemProperty);
    // The item number travels as a single octet; the numbers in ProductionItem, 1 to 6, fit.
    if (const int code =
            exchange.command({0x00, 0x00, static_cast<std::uint8_t>(item)}, value, length, ItemCommandAnswerLength))
        fail(code, fmt::format("Individualize production item ({}) returnes with {}", item, code));
}

void OemProduction::readProductionItem(VanticServicePort& port, std::uint16_t target, std::uint16_t item,
                                       std::uint8_t* buffer, std::uint32_t* length)
{
    // The answer has room for any answer, so that one of the wrong length is told apart from a
    // buffer too small for it.
    FunctionPropertyExchange exchange = oemFunction(port, target, ItemProperty);
    if (const int code = exchange.stateRead({0x00, 0x00, static_cast<std::uint8_t>(item)},
                                            FunctionPropertyExchange::MaxAnswerRoom))
        fail(code, fmt::format("Get Individualized production item ({}) returnes with {}", item, code));
    // The caller passes in *length the exact length it expects, not just the size of its buffer,
    // and it is never changed here. With 6 expected, the answer must have 6 octets after its head;
    // 5 or 7 are both rejected.
    if (exchange.answerLength() != ItemAnswerHeadLength + *length)
        throw Poco::DataFormatException(fmt::format("The OEM production {} is answered with {} octets, expected {}",
                                                    itemText(item), exchange.answerLength(),
                                                    ItemAnswerHeadLength + *length));
    // The head is skipped and only the value is copied. As this is the last step, the buffer stays
    // untouched after any failure above.
    std::copy_n(exchange.answer() + ItemAnswerHeadLength, *length, buffer);
}

} // namespace tarvo::moduleconfig::procedures
