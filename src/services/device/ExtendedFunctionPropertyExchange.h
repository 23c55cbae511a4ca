#pragma once

#include "services/ServicesException.h"
#include "services/device/ExtendedExchange.h"

#include <fmt/format.h>

namespace tarvo::services {

/// What the two extended function-property services share (their sources use it): they differ
/// only in the request's view, their label and the text that refuses too much data.
class ExtendedFunctionPropertyExchange
{
public:
    /// The octets of the request besides its data (the first APDU octet not counted).
    static constexpr unsigned int FixedOctets = 6;

    ExtendedFunctionPropertyExchange() = delete;

    static constexpr unsigned int maxNumber(unsigned int n) { return DeviceServiceShape::countLimit(n, FixedOctets); }

    /// The object and property of ExtendedExchange::validateObject, then at most maxNumber(n)
    /// data octets: refused with "input.Data (size max=<max> max_apdu=<n>)" when `showLimits`,
    /// with the key text alone otherwise.
    template <class S, class In>
    static void validate(const S& service, const In& in, bool showLimits)
    {
        ExtendedExchange::validateObject<S>(in);
        const unsigned int n = service.getAvailableApduLength();
        if (in.getData().size() > maxNumber(n))
            throw InvalidInputParameterException(
                showLimits ? fmt::format("{} (size max={} max_apdu={})", S::Data_In, maxNumber(n), n) : S::Data_In);
    }

    /// The exchange with the request view Request: the device's answer for the object and
    /// property asked, its outputs, then its return code.
    template <class Request, class S, class In, class Out>
    static bool run(S& service, const In& in, Out out)
    {
        Request asked;
        ExtendedExchange::address(in, asked);
        asked.setData(frame::Buffer(in.getData()));

        const auto answer = ExtendedExchange::run(service, asked, ExtendedExchange::FunctionProperty);

        out.setReturnCode(answer.getReturnCode());
        out.setData(answer.getData().getVector());
        ExtendedExchange::refuseReturnCode(answer.getReturnCode());
        return true;
    }
};

} // namespace tarvo::services

/// The members of the extended function-property service CLS
/// (TARVO_EXTENDED_FUNCTION_PROPERTY_SERVICE) whose request is the view REQUEST, with
/// SHOW_LIMITS telling whether too much data is refused with the limits in the text; in the
/// class's source inside its namespace.
#define TARVO_IMPLEMENT_EXTENDED_FUNCTION_PROPERTY_SERVICE(CLS, REQUEST, SHOW_LIMITS)                    \
    TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(CLS, DeviceService);                                            \
                                                                                                         \
    void CLS::run(unsigned short address, Poco::UInt16 objectType, Poco::UInt16 objectInstance,          \
                  Poco::UInt16 propertyId, const ServiceBytes& data)                                     \
    {                                                                                                    \
        CLS##_In in(*this);                                                                              \
        ExtendedExchange::setObject(in, address, objectType, objectInstance, propertyId);                \
        in.setData(data);                                                                                \
        Service::run();                                                                                  \
    }                                                                                                    \
                                                                                                         \
    unsigned int CLS::getPossibileMaxNumber(unsigned int n)                                              \
    {                                                                                                    \
        return ExtendedFunctionPropertyExchange::maxNumber(n);                                           \
    }                                                                                                    \
                                                                                                         \
    void CLS::validateInputsImpl()                                                                       \
    {                                                                                                    \
        DeviceService::validateInputsImpl();                                                             \
        ExtendedFunctionPropertyExchange::validate(*this, CLS##_In(*this), SHOW_LIMITS);                 \
    }                                                                                                    \
                                                                                                         \
    bool CLS::runImpl()                                                                                  \
    {                                                                                                    \
        return ExtendedFunctionPropertyExchange::run<REQUEST>(*this, CLS##_In(*this), CLS##_Out(*this)); \
    }
