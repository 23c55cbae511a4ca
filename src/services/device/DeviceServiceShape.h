#pragma once

#include "services/DeviceService.h"
#include "services/ServiceKeys.h"
#include "services/ServiceView.h"

#include <Poco/Types.h>

#include <cstddef>
#include <limits>
#include <string>

namespace tarvo::knx::cemi {
class Frame;
}

namespace tarvo::services {

/// The rules every device service of this folder shares besides its keys: the count limit of
/// a request or response with a variable number of elements or octets, and the common
/// failures (bad inputs 8197, mismatching answers 8198, negative answers 8206).
class DeviceServiceShape
{
public:
    DeviceServiceShape() = delete;

    /// The largest count for an available APDU length n: n less the APDU's fixed octets (those
    /// besides the elements, the octet that carries the TPCI not counted), at most `cap`; 0 when
    /// n does not even hold the fixed octets.
    static constexpr unsigned int countLimit(unsigned int n, unsigned int fixedOctets,
                                             unsigned int cap = std::numeric_limits<unsigned int>::max())
    {
        return n < fixedOctets ? 0 : (n - fixedOctets < cap ? n - fixedOctets : cap);
    }

    /// InvalidInputParameterException (8197) with the key text unless `valid`.
    static void requireInput(bool valid, const std::string& key);
    /// A count of 1 to `limit`; otherwise 8197 with "<key> (min=1 max=<limit>)".
    static void requireCount(const std::string& key, unsigned int count, unsigned int limit);
    /// A non-empty size of `min` to `max`; otherwise 8197 with "<key> (size min=<min> max=<max>)".
    static void requireSize(const std::string& key, std::size_t size, unsigned int min, unsigned int max);

    /// DeviceErrorException (8198) "<field> mismatch" unless `same`.
    static void requireMatch(bool same, const std::string& field);
    /// NegativeResponseException (8206), without message, for the device's negative answer.
    static void refuseNegative(bool negative);
    /// The one octet of `data`; any other size is a DeviceErrorException (8198) "Expected data
    /// size is 1 (<kind>)", the kind naming the property and its datatype.
    static unsigned char requireOneOctet(const ServiceBytes& data, const std::string& kind);

    /// DeviceErrorException (8198) when the data the device returns differ from the data
    /// written by `request`; see dataMismatchText.
    static void requireSameData(knx::cemi::Frame& request, const ServiceBytes& got, const ServiceBytes& expected,
                                const std::string& property);
    /// "Data mismatch, get: <got> expected: <expected>" with the octets in hexadecimal; when the
    /// request carries key material (HexDump's key table), the text names the property instead
    /// and shows no octet.
    static std::string dataMismatchText(knx::cemi::Frame& request, const ServiceBytes& got,
                                        const ServiceBytes& expected, const std::string& property);
};

} // namespace tarvo::services

/// Inside the class CLS (a DeviceService) with the key list KEYS (services/ServiceKeys.h): the
/// members TARVO_SERVICE makes over DeviceService. The source adds
/// TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(CLS, DeviceService). Leaves the class in public.
#define TARVO_DEVICE_SERVICE(CLS, KEYS) TARVO_SERVICE(CLS, DeviceService, KEYS)

/// After the class CLS, its input view CLS_In alone (setIndividualAddress/getIndividualAddress
/// and one setter and getter per IN row, named after the row): for a service without outputs,
/// or one whose output view names its accessors otherwise.
#define TARVO_DEVICE_SERVICE_INPUT_VIEW(CLS, KEYS) \
    TARVO_SERVICE_INPUT_VIEW(CLS, KEYS, ::tarvo::services::DeviceServiceInputView)

/// After the class CLS, its input view CLS_In (as above), its output view CLS_Out (one setter
/// and getter per OUT row) and ServiceViews<CLS> naming both.
#define TARVO_DEVICE_SERVICE_VIEWS(CLS, KEYS) TARVO_SERVICE_VIEWS(CLS, KEYS, ::tarvo::services::DeviceServiceInputView)
