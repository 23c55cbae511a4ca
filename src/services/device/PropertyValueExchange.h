#pragma once

#include "knx/ApplicationTelegramCatalogue.h"
#include "services/device/DeviceServiceShape.h"

#include <fmt/format.h>

#include <functional>

namespace tarvo::services {

/// What the property-value read and write share (the sources of both use it): the count
/// limit, the checks of the property asked for, the request's addressing, the choice of the
/// device's answer, the outputs and the comparison of answer and request. In is the service's
/// input view, Out its output view; both services name their keys alike.
class PropertyValueExchange
{
public:
    using Response = knx::PropertyValue_Response_Scaffold<knx::ApplicationResponseTelegram>;

    static constexpr unsigned int FixedOctets = 5;
    static constexpr unsigned int MaxElements = 15;
    static constexpr unsigned int MaxStartIndex = 4095;

    PropertyValueExchange() = delete;

    static constexpr unsigned int maxNumber(unsigned int n)
    {
        return DeviceServiceShape::countLimit(n, FixedOctets, MaxElements);
    }

    /// Property id not 0, 1 to maxNumber(n) elements, a start index of at most 4095.
    template <class S, class In>
    static void validate(const S& service, const In& in)
    {
        DeviceServiceShape::requireInput(in.getPropertyId() != 0, S::PropertyId_In);
        DeviceServiceShape::requireCount(S::NumberOfElements_In, in.getNumberOfElements(),
                                         maxNumber(service.getAvailableApduLength()));
        DeviceServiceShape::requireInput(in.getStartIndex() <= MaxStartIndex, S::StartIndex_In);
    }

    template <class In, class Payload>
    static void address(const In& in, Payload& payload)
    {
        payload.setObjectIndex(in.getObjectIndex());
        payload.setPropertyId(in.getPropertyId());
        payload.setNumberOfElements(in.getNumberOfElements());
        payload.setStartIndex(in.getStartIndex());
    }

    /// An answer (from the device, which the exchange checks) for the object index, property
    /// id and start index of the inputs; any number of elements, so that a refusal is taken.
    template <class In>
    static std::function<bool()> answerTo(const In& in, const Response& response)
    {
        return [in, &response] {
            const auto& payload = response.getPayload();
            return payload.getObjectIndex() == in.getObjectIndex() && payload.getPropertyId() == in.getPropertyId() &&
                   payload.getStartIndex() == in.getStartIndex();
        };
    }

    template <class Out>
    static void writeOutputs(Out out, const Response& response)
    {
        const auto& payload = response.getPayload();
        out.setObjectIndex(payload.getObjectIndex());
        out.setPropertyId(payload.getPropertyId());
        out.setNumberOfElements(payload.getNumberOfElements());
        out.setStartIndex(payload.getStartIndex());
        out.setData(payload.getData());
    }

    /// The answer speaks of the object index, property id and start index of the request.
    template <class Payload>
    static void compare(const Payload& request, const Response& response)
    {
        const auto& answer = response.getPayload();
        DeviceServiceShape::requireMatch(answer.getObjectIndex() == request.getObjectIndex(), "ObjectIndex");
        DeviceServiceShape::requireMatch(answer.getPropertyId() == request.getPropertyId(), "PropertyId");
        DeviceServiceShape::requireMatch(answer.getStartIndex() == request.getStartIndex(), "StartIndex");
    }

    /// 0 elements: the device's refusal.
    static void refuseEmpty(const Response& response)
    {
        DeviceServiceShape::refuseNegative(response.getPayload().getNumberOfElements() == 0);
    }

    /// How a mismatch text names the property.
    template <class Payload>
    static std::string propertyName(const Payload& request)
    {
        return fmt::format("PropertyId {} of ObjectIndex {}", request.getPropertyId(), request.getObjectIndex());
    }
};

} // namespace tarvo::services
