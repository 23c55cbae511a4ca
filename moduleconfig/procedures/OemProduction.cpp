#include "procedures/OemProduction.h"

#include "ProductionItem.h"
#include "VanticServicePort.h"
#include "utility/ScopedWipe.h"

#include <Poco/Bugcheck.h>
#include <Poco/Exception.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace tarvo::moduleconfig::procedures {

namespace {

/// An item is read into room for any answer, so that one of the wrong length is told apart
/// from a buffer too small for it.
using ItemAnswer = std::array<std::uint8_t, 255>;

std::string itemText(std::uint16_t item)
{
    const ProductionItem* known = ProductionItem::ofOemItem(item);
    return known == nullptr ? fmt::format("item {}", item) : fmt::format("item {} ({})", item, known->name);
}

/// A command of the OEM production object: the head octets, then the length octets at value
/// (key material: both buffers are wiped once sent); the answer is not looked at. The facade's
/// code.
template <std::size_t HeadLength>
int command(VanticServicePort& port, std::uint16_t target, std::uint16_t property,
            const std::array<std::uint8_t, HeadLength>& head, const std::uint8_t* value, std::uint32_t length,
            std::uint32_t answerRoom)
{
    using Data = std::array<std::uint8_t, HeadLength + OemProduction::MaxItemLength>;
    using Answer = std::array<std::uint8_t, OemProduction::AuthorizeAnswerLength>;
    poco_assert(length <= OemProduction::MaxItemLength && answerRoom <= OemProduction::AuthorizeAnswerLength);
    Data data{};
    const utility::ScopedWipe<Data> wipeData(data);
    std::copy(head.begin(), head.end(), data.begin());
    std::copy_n(value, length, data.begin() + HeadLength);
    Answer answer{};
    const utility::ScopedWipe<Answer> wipeAnswer(answer);
    std::uint32_t answerLength = answerRoom;
    std::uint8_t returnCode = 0;
    return port.extFunctionPropertyCommand(target, OemProduction::ObjectType, OemProduction::ObjectInstance, property,
                                           data.data(), static_cast<std::uint32_t>(HeadLength) + length,
                                           &returnCode, answer.data(), &answerLength);
}

} // namespace

void OemProduction::readOemProductionVersion(VanticServicePort& port, std::uint16_t target, std::uint16_t* version)
{
    std::array<std::uint8_t, VersionLength> answer{};
    std::uint32_t length = VersionLength;
    if (const int code = port.extPropertyValueRead(target, ObjectType, ObjectInstance, VersionProperty, 1, 1,
                                                   answer.data(), &length))
        throw Poco::Exception(fmt::format("Get OEM Production version returnes with {}", code));
    if (length != VersionLength)
        throw Poco::DataFormatException(
            fmt::format("The OEM production version is {} octets long, expected {}", length, VersionLength));
    *version = static_cast<std::uint16_t>((answer[0] << 8) | answer[1]);
}

void OemProduction::sendAuthorizeCommand(VanticServicePort& port, std::uint16_t target, std::uint8_t subCommand,
                                         const std::uint8_t* first, const std::uint8_t* last)
{
    const auto keyLength = static_cast<std::uint32_t>(first == nullptr ? 0 : last - first);
    poco_assert(keyLength == 0 || keyLength == KeyLength);
    const std::array<std::uint8_t, AuthorizeHeadLength> head{0x00, subCommand};
    if (const int code = command(port, target, AuthorizeProperty, head, first, keyLength, AuthorizeAnswerLength))
        throw Poco::Exception(fmt::format("Authorize CMD ({}) returnes with {}", subCommand, code));
}

void OemProduction::writeProductionItem(VanticServicePort& port, std::uint16_t target, std::uint16_t item,
                                        const std::uint8_t* value, std::uint32_t length)
{
    poco_assert(length <= MaxItemLength);
    const std::array<std::uint8_t, ItemHeadLength> head{0x00, 0x00, static_cast<std::uint8_t>(item)};
    if (const int code = command(port, target, ItemProperty, head, value, length, ItemCommandAnswerLength))
        throw Poco::Exception(fmt::format("Individualize production item ({}) returnes with {}", item, code));
}

void OemProduction::readProductionItem(VanticServicePort& port, std::uint16_t target, std::uint16_t item,
                                       std::uint8_t* buffer, std::uint32_t* length)
{
    const std::array<std::uint8_t, ItemHeadLength> data{0x00, 0x00, static_cast<std::uint8_t>(item)};
    ItemAnswer answer{};
    const utility::ScopedWipe<ItemAnswer> wipeAnswer(answer);
    auto answerLength = static_cast<std::uint32_t>(answer.size());
    std::uint8_t returnCode = 0;
    if (const int code = port.extFunctionPropertyStateRead(target, ObjectType, ObjectInstance, ItemProperty,
                                                           data.data(), ItemHeadLength, &returnCode, answer.data(),
                                                           &answerLength))
        throw Poco::Exception(fmt::format("Get Individualized production item ({}) returnes with {}", item, code));
    if (answerLength != ItemAnswerHeadLength + *length)
        throw Poco::DataFormatException(fmt::format("The OEM production {} is answered with {} octets, expected {}",
                                                    itemText(item), answerLength, ItemAnswerHeadLength + *length));
    std::copy_n(answer.begin() + ItemAnswerHeadLength, *length, buffer);
}

} // namespace tarvo::moduleconfig::procedures
