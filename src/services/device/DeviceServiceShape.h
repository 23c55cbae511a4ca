#pragma once

#include "services/DeviceService.h"
#include "services/device/ServiceView.h"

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

// The keys of a device service are one list, written once in its header, from which its key
// constants, its defaults and its views are made:
//
//   #define TARVO_KEY_WRITE_KEYS(IN, OUT) IN(Level, Poco::UInt8, 0) IN(Key, Poco::UInt32, 0) OUT(Level, Poco::UInt8, 0)
//
// Each row names the key's last part, its value type and its default; IN rows are "input."
// keys (constant Name_In), OUT rows "output." keys (Name_Out). setProperties writes the rows
// in list order, after "service.type".

#define TARVO_SERVICE_KEY_CONSTANT_IN(NAME, TYPE, DEFAULT) static inline const std::string NAME##_In = "input." #NAME;
#define TARVO_SERVICE_KEY_CONSTANT_OUT(NAME, TYPE, DEFAULT) \
    static inline const std::string NAME##_Out = "output." #NAME;
#define TARVO_SERVICE_KEY_DEFAULT_IN(NAME, TYPE, DEFAULT) setProperty(NAME##_In, static_cast<TYPE>(DEFAULT));
#define TARVO_SERVICE_KEY_DEFAULT_OUT(NAME, TYPE, DEFAULT) setProperty(NAME##_Out, static_cast<TYPE>(DEFAULT));
#define TARVO_SERVICE_KEY_SKIP(NAME, TYPE, DEFAULT)

// An input key whose text is not "input." and its name (the system's own spelling) is the row
// IN##_SPELLED(Name, Type, Default, "input.Text"): its constant Name_In holds the text, and the
// rest of the row is an IN row.
#define TARVO_SERVICE_KEY_CONSTANT_IN_SPELLED(NAME, TYPE, DEFAULT, TEXT) static inline const std::string NAME##_In = TEXT;
#define TARVO_SERVICE_KEY_DEFAULT_IN_SPELLED(NAME, TYPE, DEFAULT, TEXT) TARVO_SERVICE_KEY_DEFAULT_IN(NAME, TYPE, DEFAULT)
#define TARVO_SERVICE_KEY_SKIP_SPELLED(NAME, TYPE, DEFAULT, TEXT)

/// Inside the class CLS (a DeviceService) with the key list KEYS: ServiceTypeLabel (the class
/// name), the key constants, the constructors of every service class, Service::run beside the
/// class's own run(...) shortcuts, the runImpl that every service overrides, and the private
/// setProperties writing the defaults. The source adds
/// TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(CLS, DeviceService). Leaves the class in public.
#define TARVO_DEVICE_SERVICE(CLS, KEYS)                                                     \
public:                                                                                     \
    static inline const std::string ServiceTypeLabel = #CLS;                                \
    KEYS(TARVO_SERVICE_KEY_CONSTANT_IN, TARVO_SERVICE_KEY_CONSTANT_OUT)                     \
    TARVO_DECLARE_SERVICE_CONSTRUCTORS(CLS);                                                \
    using DeviceService::run;                                                               \
                                                                                            \
protected:                                                                                  \
    bool runImpl() override;                                                                \
                                                                                            \
private:                                                                                    \
    void setProperties()                                                                    \
    {                                                                                       \
        setProperty(ServiceType, ServiceTypeLabel);                                         \
        KEYS(TARVO_SERVICE_KEY_DEFAULT_IN, TARVO_SERVICE_KEY_DEFAULT_OUT)                   \
    }                                                                                       \
                                                                                            \
public:

#define TARVO_SERVICE_VIEW_ACCESSORS_IN(NAME, TYPE, DEFAULT) TARVO_SERVICE_VIEW_ACCESSORS(NAME, TYPE, NAME##_In)
#define TARVO_SERVICE_VIEW_ACCESSORS_OUT(NAME, TYPE, DEFAULT) TARVO_SERVICE_VIEW_ACCESSORS(NAME, TYPE, NAME##_Out)
#define TARVO_SERVICE_VIEW_ACCESSORS_IN_SPELLED(NAME, TYPE, DEFAULT, TEXT) TARVO_SERVICE_VIEW_ACCESSORS_IN(NAME, TYPE, DEFAULT)
#define TARVO_SERVICE_VIEW_ACCESSORS(NAME, TYPE, KEY)                                       \
    void set##NAME(TYPE value) { this->template write<TYPE>(Keys::KEY, std::move(value)); } \
    TYPE get##NAME() const { return this->template read<TYPE>(Keys::KEY); }

/// The view VIEW of the class CLS over BASE, with the accessors of the rows that IN_ROW and
/// OUT_ROW make.
#define TARVO_SERVICE_VIEW(CLS, KEYS, VIEW, BASE, IN_ROW, OUT_ROW)                          \
    class VIEW : public BASE<CLS>                                                           \
    {                                                                                       \
        using Keys = CLS;                                                                   \
        using Base = BASE<CLS>;                                                             \
                                                                                            \
    public:                                                                                 \
        using Base::Base;                                                                   \
        KEYS(IN_ROW, OUT_ROW)                                                               \
    }

/// After the class CLS, its input view CLS_In alone (setIndividualAddress/getIndividualAddress
/// and one setter and getter per IN row, named after the row): for a service without outputs,
/// or one whose output view names its accessors otherwise.
#define TARVO_DEVICE_SERVICE_INPUT_VIEW(CLS, KEYS)                                                             \
    TARVO_SERVICE_VIEW(CLS, KEYS, CLS##_In, ::tarvo::services::DeviceServiceInputView,                        \
                       TARVO_SERVICE_VIEW_ACCESSORS_IN, TARVO_SERVICE_KEY_SKIP)

/// After the class CLS, its input view CLS_In (as above) and its output view CLS_Out (one
/// setter and getter per OUT row).
#define TARVO_DEVICE_SERVICE_VIEWS(CLS, KEYS)                                                                  \
    TARVO_DEVICE_SERVICE_INPUT_VIEW(CLS, KEYS);                                                                \
    TARVO_SERVICE_VIEW(CLS, KEYS, CLS##_Out, ::tarvo::services::ServiceView, TARVO_SERVICE_KEY_SKIP,           \
                       TARVO_SERVICE_VIEW_ACCESSORS_OUT)
