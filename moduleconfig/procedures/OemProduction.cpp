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

using AuthorizeData = std::array<std::uint8_t, OemProduction::AuthorizeHeadLength + OemProduction::KeyLength>;
using ItemData = std::array<std::uint8_t, OemProduction::ItemHeadLength + OemProduction::MaxItemLength>;
/// An item is read into room for any answer, so that one of the wrong length is told apart
/// from a buffer too small for it.
using ItemAnswer = std::array<std::uint8_t, 255>;

std::string itemText(std::uint16_t item)
{
    const ProductionItem* known = ProductionItem::ofOemItem(item);
    return known == nullptr ? fmt::format("item {}", item) : fmt::format("item {} ({})", item, known->name);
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
    AuthorizeData data{};
    const utility::ScopedWipe<AuthorizeData> wipeData(data);
    data[1] = subCommand;
    std::copy_n(first, keyLength, data.begin() + AuthorizeHeadLength);
    std::array<std::uint8_t, AuthorizeAnswerLength> answer{};
    const utility::ScopedWipe<decltype(answer)> wipeAnswer(answer);
    std::uint32_t answerLength = AuthorizeAnswerLength;
    std::uint8_t returnCode = 0;
    if (const int code = port.extFunctionPropertyCommand(target, ObjectType, ObjectInstance, AuthorizeProperty,
                                                         data.data(), AuthorizeHeadLength + keyLength, &returnCode,
                                                         answer.data(), &answerLength))
        throw Poco::Exception(fmt::format("Authorize CMD ({}) returnes with {}", subCommand, code));
}

void OemProduction::writeProductionItem(VanticServicePort& port, std::uint16_t target, std::uint16_t item,
                                        const std::uint8_t* value, std::uint32_t length)
{
    poco_assert(length <= MaxItemLength);
    ItemData data{};
    const utility::ScopedWipe<ItemData> wipeData(data);
    data[2] = static_cast<std::uint8_t>(item);
    std::copy_n(value, length, data.begin() + ItemHeadLength);
    std::array<std::uint8_t, ItemCommandAnswerLength> answer{};
    std::uint32_t answerLength = ItemCommandAnswerLength;
    std::uint8_t returnCode = 0;
    if (const int code = port.extFunctionPropertyCommand(target, ObjectType, ObjectInstance, ItemProperty,
                                                         data.data(), ItemHeadLength + length, &returnCode,
                                                         answer.data(), &answerLength))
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
