#pragma once

#include "services/RequestResponse.h"
#include "services/ServicePort.h"
#include "services/ServiceView.h"
#include "services/ServicesException.h"
#include "services/device/DeviceServiceShape.h"
#include "services/device/MemorySpace.h"
#include "services/device/MemoryTelegrams.h"

#include <Poco/Types.h>
#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace tarvo::services {

/// What the memory and the user memory services share (MemoryReadService and MemoryWriteService
/// use it): they differ only in their telegrams and their space (T, MemoryTelegrams or
/// UserMemoryTelegrams). A read takes
/// the device's answer and checks count, address and count; a write sends and forgets, or takes
/// the answer of a device in verify mode, then, with "input.VerifyPrincipleWritting", reads the
/// area back (without verify mode) and checks count, address and, with the response-data check,
/// count and octets. S is the service, In and Out its views; the services name their keys alike.
template <class T>
class MemoryExchange
{
public:
    using Response = typename T::Response;

    /// The text of a count of 0 in the device's answer: it refused the access.
    static constexpr const char* DeniedText = " (e.g. Memory access denied)";

    MemoryExchange() = delete;

    template <class S, class In>
    static void validateRead(const S& service, const In& in)
    {
        T::Space.requireRange(S::ServiceTypeLabel, S::Address_In, in.getAddress(), in.getNumber());
        T::Space.requireReadCount(S::ServiceTypeLabel, S::Number_In, in.getNumber(),
                                  T::Space.readLimit(service.getAvailableApduLength()));
    }

    template <class S, class In>
    static void validateWrite(const S& service, const In& in)
    {
        const std::size_t size = in.getData().size();
        T::Space.requireRange(S::ServiceTypeLabel, S::Address_In, in.getAddress(), size);
        T::Space.requireWriteSize(S::ServiceTypeLabel, S::Data_In, size,
                                  T::Space.writeLimit(service.getAvailableApduLength()));
    }

    template <class S, class In, class Out>
    static bool read(S& service, const In& in, Out out)
    {
        typename T::Read request;
        service.setTelegramInputs(request);
        ask(request, in.getAddress(), in.getNumber());
        Response response;

        RequestResponse::run(service, request, response);

        writeOutputs(out, response);
        refuseDenied(out.getNumber());
        DeviceServiceShape::requireMatch(addressOf(response) == addressOf(request), "Address");
        DeviceServiceShape::requireMatch(countOf(response) == countOf(request), "Number");
        return true;
    }

    /// The write; the service's setOutputProperties and readMemoryAndSetOutputProperties give
    /// the outputs of verify mode and of the read-back.
    template <class S, class In, class Out>
    static bool write(S& service, const In& in, Out out)
    {
        const ServiceBytes data = in.getData();
        typename T::Write request;
        service.setTelegramInputs(request);
        ask(request, in.getAddress(), static_cast<unsigned int>(data.size()));
        request.getPayload().setData(data);

        const bool verifyMode = in.getDeviceSupportsVerifyMode();
        if (verifyMode)
        {
            Response response;
            RequestResponse::run(service, request, response);
            service.setOutputProperties(response);
            // A device in verify mode that answers 0 octets refused the write, checked or not.
            refuseDenied(out.getNumber());
        }
        else
        {
            service.getServicePort().sendRequest(request, Service::DefaultTimeout);
        }
        if (!in.getVerifyPrincipleWritting())
            return true;
        if (!verifyMode)
            service.readMemoryAndSetOutputProperties();

        refuseDenied(out.getNumber());
        DeviceServiceShape::requireMatch(in.getAddress() == out.getAddress(), "Address");
        if (in.getVerifyResponseData())
        {
            if (out.getNumber() != data.size())
                throw DeviceErrorException(
                    fmt::format("Number mismatch, get: {} expected: {}", unsigned{out.getNumber()}, data.size()));
            DeviceServiceShape::requireSameData(request, out.getData(), data,
                                                fmt::format("memory at {:#x}", in.getAddress()));
        }
        return true;
    }

    template <class Out>
    static void writeOutputs(Out out, const Response& response)
    {
        out.setAddress(addressOf(response));
        out.setNumber(countOf(response));
        out.setData(response.getPayload().getData());
    }

    /// The read-back of a write: a read service R made from the write (its port and inputs) for
    /// the written area, whose outputs become the write's; its failures are the write's.
    template <class R, class S, class In, class Out>
    static void readBack(S& service, const In& in, Out out)
    {
        R read(service);
        read.run(service.getIndividualAddress(), in.getAddress(), static_cast<Poco::UInt8>(in.getData().size()));
        const typename ServiceViews<R>::Out got(read);
        out.setAddress(got.getAddress());
        out.setNumber(got.getNumber());
        out.setData(got.getData());
    }

private:
    template <class Telegram>
    static void ask(Telegram& telegram, std::uint32_t address, unsigned int count)
    {
        telegram.getPayload().setAddress(
            static_cast<std::decay_t<decltype(telegram.getPayload().getAddress())>>(address));
        if constexpr (T::CountInApci)
            telegram.setDataByte(static_cast<std::uint8_t>(count));
        else
            telegram.getPayload().setNumber(static_cast<std::uint8_t>(count));
    }

    template <class Telegram>
    static std::uint32_t addressOf(const Telegram& telegram)
    {
        return telegram.getPayload().getAddress();
    }

    template <class Telegram>
    static Poco::UInt8 countOf(const Telegram& telegram)
    {
        if constexpr (T::CountInApci)
            return telegram.getDataByte();
        else
            return telegram.getPayload().getNumber();
    }

    static void refuseDenied(unsigned int count)
    {
        if (count == 0)
            throw NegativeResponseException(DeniedText);
    }
};

} // namespace tarvo::services
