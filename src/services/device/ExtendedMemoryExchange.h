#pragma once

#include "frame/Buffer.h"
#include "knx/CodeDescriptions.h"
#include "knx/GenericTelegram.h"
#include "knx/cemi/Frame.h"
#include "services/ExceptionBuilder.h"
#include "services/RequestResponse.h"
#include "services/device/MemorySpace.h"

#include <Poco/Exception.h>

#include <cstdint>
#include <vector>

namespace tarvo::services {

/// What the two extended memory services share (their sources use it): the request APDU comes
/// from a filled frame view (MemoryExtRead, MemoryExtWrite) and travels in a telegram with a
/// greedy payload; the answer is taken when its APDU, read as ResponseFrame, has that frame's
/// APCI and the request's address and comes from the device asked (the exchange checks the
/// sender). The outputs come from the answer; then a negative return code ends the run with
/// its negative-response exception.
class ExtendedMemoryExchange
{
public:
    using Request = knx::GenericTelegram<knx::cemi::Frame, 0x11, true, true>;
    using Response = knx::GenericTelegram<knx::cemi::Frame, 0x29, true, true>;

    ExtendedMemoryExchange() = delete;

    /// Sends the request APDU `frame` and runs writeOutputs(const ResponseFrame&) on the answer.
    template <class ResponseFrame, class S, class RequestFrame, class Outputs>
    static bool run(S& service, const RequestFrame& frame, Outputs writeOutputs)
    {
        Request request;
        service.setTelegramInputs(request);
        request.setApci(frame.getAPCI());
        request.setData(frame.getVector(2));
        const std::uint32_t address = frame.getAddress();
        Response response;

        RequestResponse::run(service, request, response, [&response, address] {
            try
            {
                const ResponseFrame answer = apduOf<ResponseFrame>(response);
                return answer.getAPCI() == ResponseFrame::Descriptor.apci && answer.getAddress() == address;
            }
            catch (const Poco::Exception&)
            {
                return false; // too short for its address
            }
        });

        const ResponseFrame answer = apduOf<ResponseFrame>(response);
        writeOutputs(answer);
        const auto code = static_cast<knx::ReturnCode>(answer.getReturnCode());
        if (knx::isNegativeReturnCode(code))
            ExceptionBuilder::throwNegativeResponseException(code);
        return true;
    }

private:
    /// The telegram's APDU (APCI octets, then the payload) as the frame view F.
    template <class F>
    static F apduOf(const knx::cemi::Frame& telegram)
    {
        const std::uint16_t apci = telegram.getApci();
        std::vector<std::uint8_t> apdu{static_cast<std::uint8_t>(apci >> 8), static_cast<std::uint8_t>(apci & 0xFF)};
        const auto& payload = telegram.getData();
        apdu.insert(apdu.end(), payload.begin(), payload.end());
        return F(apdu.data(), apdu.size(), tarvo::frame::Buffer::Copy);
    }
};

} // namespace tarvo::services
