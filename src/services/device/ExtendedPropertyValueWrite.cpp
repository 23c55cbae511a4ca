/*
 * Writes elements of one property of an interface object, either confirmed or unconfirmed. Both
 * ways share the stored inputs, the checks in validateInputsImpl() and the request() template,
 * which fills whichever view it is given. They part in runImpl(): the unconfirmed write ends once
 * it is sent, while the confirmed one waits for the device's answer, outputs its return code and
 * may then end in an exception.
 */
#include "services/device/ExtendedPropertyValueWrite.h"

#include "frame/knx/PropertyExtValueWriteCon.h"
#include "frame/knx/PropertyExtValueWriteUnCon.h"
#include "services/ServicesException.h"
#include "services/device/ExtendedExchange.h"

#include <fmt/format.h>

namespace tarvo::services {

namespace {

/// The octets of the request besides its data (the first APDU octet not counted).
constexpr unsigned int kFixedOctets = 9;
constexpr unsigned int kMaxElements = 15;

/// The most data octets an available APDU length n carries: n - 9, 0 below 9.
constexpr unsigned int maxData(unsigned int n)
{
    // No element cap is passed here, unlike in getPossibileMaxNumber(): this bounds octets, and
    // one element may take several.
    return DeviceServiceShape::countLimit(n, kFixedOctets);
}

/// The request `View` with the object, elements and data of the inputs.
template <class View>
View request(const ExtendedPropertyValueWrite_In& in)
{
    // The view type alone decides between a confirmed and an unconfirmed write, so a field added
    // here reaches both, and both views must offer these setters.
    View asked;
    ExtendedExchange::address(in, asked);
    asked.setNrOfElem(in.getNumberOfElements());
    asked.setStartIndex(in.getStartIndex());
    asked.setData(frame::Buffer(in.getData()));
    return asked;
}

} // namespace

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(ExtendedPropertyValueWrite, DeviceService);

void ExtendedPropertyValueWrite::run(unsigned short address, Poco::UInt16 objectType, Poco::UInt16 objectInstance,
                                     Poco::UInt16 propertyId, Poco::UInt8 numberOfElements, Poco::UInt16 startIndex,
                                     const ServiceBytes& data, bool writeUnconfirm)
{
    ExtendedPropertyValueWrite_In in(*this);
    ExtendedExchange::setObject(in, address, objectType, objectInstance, propertyId);
    in.setNumberOfElements(numberOfElements);
    in.setStartIndex(startIndex);
    in.setData(data);
    in.setWriteUnconfirm(writeUnconfirm);
    Service::run();
}

unsigned int ExtendedPropertyValueWrite::getPossibileMaxNumber(unsigned int n)
{
    return DeviceServiceShape::countLimit(n, kFixedOctets, kMaxElements);
}

void ExtendedPropertyValueWrite::validateInputsImpl()
{
    DeviceService::validateInputsImpl();
    const ExtendedPropertyValueWrite_In in(*this);
    ExtendedExchange::validateObject<ExtendedPropertyValueWrite>(in);
    const unsigned int n = getAvailableApduLength();
    const unsigned int count = in.getNumberOfElements();
    const unsigned int limit = getPossibileMaxNumber(n);
    // This runs before the data check, which uses the count as its lower bound and so relies on it
    // being at least 1.
    if (count == 0 || count > limit)
        throw InvalidInputParameterException(
            fmt::format("{}: {} (min={} max={})", ServiceTypeLabel, NumberOfElements_In, 1, limit));
    const std::size_t size = in.getData().size();
    const unsigned int most = maxData(n);
    // Each element needs at least one octet. With n = 30 the count may go up to min(30 - 9, 15) =
    // 15 and the data up to 30 - 9 = 21 octets, so a count of 4 accepts 4 to 21 octets. The
    // configMaxApdu in the text comes from getMaxApduLength(), whereas the max shown is worked out
    // from n.
    if (size == 0 || size < count || size > most)
        throw InvalidInputParameterException(fmt::format("{}: {} (size={} min={} max={}; configMaxApdu={})",
                                                         ServiceTypeLabel, Data_In, size, count, most,
                                                         getMaxApduLength()));
}

bool ExtendedPropertyValueWrite::runImpl()
{
    const ExtendedPropertyValueWrite_In in(*this);
    if (in.getWriteUnconfirm())
    {
        // No answer is awaited, so true means only that the request was sent, not that the device
        // accepted the value.
        ExtendedExchange::send(*this, request<frame::knx::PropertyExtValueWriteUnCon>(in));
        return true;
    }
    const auto answer = ExtendedExchange::run(*this, request<frame::knx::PropertyExtValueWriteCon>(in),
                                              ExtendedExchange::PropertyWrite);
    const std::uint8_t code = answer.getReturnCode();
    // The code is stored before it is judged, so a caller that catches the exception can still
    // read it from the output.
    ExtendedPropertyValueWrite_Out(*this).setReturnCode(code);
    ExtendedExchange::refuseReturnCode(code);
    return true;
}

} // namespace tarvo::services
