/*
 * Reads a run of elements from one property of an interface object. The inputs are stored by the
 * public run(), bounded by validateInputsImpl() against the available APDU length, and sent by
 * runImpl() through ExtendedExchange. The answer's data always reaches the output first; only then
 * does its element count decide between success and a negative-response exception.
 */
#include "services/device/ExtendedPropertyValueRead.h"

#include "frame/knx/PropertyExtValueRead.h"
#include "services/ExceptionBuilder.h"
#include "services/ServicesException.h"
#include "services/device/ExtendedExchange.h"

#include <fmt/format.h>

namespace tarvo::services {

namespace {

/// The octets of the answer besides its elements (the first APDU octet not counted).
constexpr unsigned int kFixedOctets = 9;
// The count input is a Poco::UInt8, so 255 is also the largest value it can hold.
constexpr unsigned int kMaxElements = 255;
/// The return code of a refusal without one.
constexpr std::uint8_t kNoReturnCode = 0xFF;

} // namespace

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(ExtendedPropertyValueRead, DeviceService);

void ExtendedPropertyValueRead::run(unsigned short address, Poco::UInt16 objectType, Poco::UInt16 objectInstance,
                                    Poco::UInt16 propertyId, Poco::UInt8 numberOfElements, Poco::UInt16 startIndex)
{
    ExtendedPropertyValueRead_In in(*this);
    ExtendedExchange::setObject(in, address, objectType, objectInstance, propertyId);
    in.setNumberOfElements(numberOfElements);
    in.setStartIndex(startIndex);
    Service::run();
}

unsigned int ExtendedPropertyValueRead::getPossibileMaxNumber(unsigned int n)
{
    // The limit reckons one octet per element, since the element size is not known here. With n =
    // 15 it is 15 - 9 = 6 elements.
    return DeviceServiceShape::countLimit(n, kFixedOctets, kMaxElements);
}

void ExtendedPropertyValueRead::validateInputsImpl()
{
    DeviceService::validateInputsImpl();
    const ExtendedPropertyValueRead_In in(*this);
    ExtendedExchange::validateObject<ExtendedPropertyValueRead>(in);
    const unsigned int count = in.getNumberOfElements();
    const unsigned int limit = getPossibileMaxNumber(getAvailableApduLength());
    // When the APDU is too short the limit is 0, so every count is refused: 0 by the first test,
    // anything higher by the second.
    if (count == 0 || count > limit)
        throw InvalidInputParameterException(
            fmt::format("{}: {} (min={} max={} req={})", ServiceTypeLabel, NumberOfElements_In, 1, limit, count));
}

bool ExtendedPropertyValueRead::runImpl()
{
    const ExtendedPropertyValueRead_In in(*this);
    frame::knx::PropertyExtValueRead asked;
    ExtendedExchange::address(in, asked);
    asked.setNrOfElem(in.getNumberOfElements());
    asked.setStartIndex(in.getStartIndex());

    const auto answer = ExtendedExchange::run(*this, asked, ExtendedExchange::PropertyValue);

    const ServiceBytes data = answer.getData().getVector();
    // Written before the refusal test, so that after an exception the output still holds the
    // octets the device sent, its return code among them.
    ExtendedPropertyValueRead_Out(*this).setData(data);
    // In an answer without elements the data is not a property value: its first octet is read as
    // the return code, and kNoReturnCode stands in when there is no octet at all.
    if (answer.getNrOfElem() == 0)
    {
        // A refusal is never a success, whatever code it carries (0x00 included).
        ExceptionBuilder::throwNegativeResponseException(
            static_cast<knx::ReturnCode>(data.empty() ? kNoReturnCode : data.front()));
        // Reached only for codes on which the call above returns without throwing. Without this
        // line such a refusal would fall through to the success return.
        DeviceServiceShape::refuseNegative(true);
    }
    return true;
}

} // namespace tarvo::services
