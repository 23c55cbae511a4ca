#pragma once

#include "knx/ApplicationTelegramCatalogue.h"
#include "services/RequestResponse.h"
#include "services/device/DeviceServiceShape.h"

namespace tarvo::services {

/// What the two function-property services share (their sources use it): they differ only in
/// the request's telegram, their label and whether the data may be empty. S is the service,
/// In and Out its views.
class FunctionPropertyExchange
{
public:
    using Response = knx::FunctionPropertyState_Response_Scaffold<knx::ApplicationResponseTelegram>;

    static constexpr unsigned int FixedOctets = 3;

    FunctionPropertyExchange() = delete;

    static constexpr unsigned int maxNumber(unsigned int n) { return DeviceServiceShape::countLimit(n, FixedOctets); }

    template <class In>
    static void setInputs(In in, unsigned short address, Poco::UInt8 objectIndex, Poco::UInt8 propertyId,
                          const ServiceBytes& data)
    {
        in.setIndividualAddress(address);
        in.setObjectIndex(objectIndex);
        in.setPropertyId(propertyId);
        in.setData(data);
    }

    /// Property id not 0; at most maxNumber(n) data octets, and at least one unless
    /// `emptyData` is allowed.
    template <class S, class In>
    static void validate(const S& service, const In& in, bool emptyData)
    {
        DeviceServiceShape::requireInput(in.getPropertyId() != 0, S::PropertyId_In);
        const std::size_t size = in.getData().size();
        DeviceServiceShape::requireInput((emptyData || size != 0) &&
                                             size <= maxNumber(service.getAvailableApduLength()),
                                         S::Data_In);
    }

    /// The exchange with the request telegram Request: the device's answer for the object
    /// index and property id asked, its outputs, then its return code: none is a refusal, any
    /// is reported as it is.
    template <class Request, class S, class In, class Out>
    static bool run(S& service, const In& in, Out out)
    {
        Request request;
        service.setTelegramInputs(request);
        request.getPayload().setObjectIndex(in.getObjectIndex());
        request.getPayload().setPropertyId(in.getPropertyId());
        request.getPayload().setData(in.getData());
        Response response;
        const auto& answer = response.getPayload();

        RequestResponse::run(service, request, response, [in, &answer] {
            return answer.getObjectIndex() == in.getObjectIndex() && answer.getPropertyId() == in.getPropertyId();
        });

        out.setObjectIndex(answer.getObjectIndex());
        out.setPropertyId(answer.getPropertyId());
        out.setReturnCode(answer.getReturnCode());
        out.setData(answer.getData());
        DeviceServiceShape::refuseNegative(!answer.hasReturnCode());
        return true;
    }
};

} // namespace tarvo::services

/// The members of the function-property service CLS (TARVO_FUNCTION_PROPERTY_SERVICE) whose
/// request is the telegram REQUEST, with EMPTY_DATA telling whether its data may be empty; in
/// the class's source inside its namespace.
#define TARVO_IMPLEMENT_FUNCTION_PROPERTY_SERVICE(CLS, REQUEST, EMPTY_DATA)                                       \
    TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(CLS, DeviceService);                                                     \
                                                                                                                  \
    void CLS::run(unsigned short address, Poco::UInt8 objectIndex, Poco::UInt8 propertyId,                        \
                  const ServiceBytes& data)                                                                       \
    {                                                                                                             \
        FunctionPropertyExchange::setInputs(CLS##_In(*this), address, objectIndex, propertyId, data);             \
        Service::run();                                                                                           \
    }                                                                                                             \
                                                                                                                  \
    void CLS::run(unsigned short address, Poco::UInt8 objectIndex, Poco::UInt8 propertyId, Poco::UInt8 value)     \
    {                                                                                                             \
        run(address, objectIndex, propertyId, ServiceBytes{value});                                               \
    }                                                                                                             \
                                                                                                                  \
    unsigned int CLS::getPossibileMaxNumber(unsigned int n)                                                       \
    {                                                                                                             \
        return FunctionPropertyExchange::maxNumber(n);                                                            \
    }                                                                                                             \
                                                                                                                  \
    void CLS::validateInputsImpl()                                                                                \
    {                                                                                                             \
        DeviceService::validateInputsImpl();                                                                      \
        FunctionPropertyExchange::validate(*this, CLS##_In(*this), EMPTY_DATA);                                   \
    }                                                                                                             \
                                                                                                                  \
    bool CLS::runImpl()                                                                                           \
    {                                                                                                             \
        return FunctionPropertyExchange::run<REQUEST>(*this, CLS##_In(*this), CLS##_Out(*this));                  \
    }
