#pragma once

#include "frame/Buffer.h"
#include "frame/FrameDescriptor.h"
#include "frame/knx/FunctionPropertyExtStateResponse.h"
#include "frame/knx/PropertyExtDescriptionResponse.h"
#include "frame/knx/PropertyExtValueResponse.h"
#include "frame/knx/PropertyExtValueWriteConRes.h"
#include "knx/GenericTelegram.h"
#include "knx/cemi/Frame.h"
#include "services/RequestResponse.h"
#include "services/device/DeviceServiceShape.h"

#include <Poco/Types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::services {

/// How the device's answer to an extended request is known: it reads as the view Answer, so it
/// carries that view's APCI and at least its minimum size (which holds every field read from
/// the answer afterwards), and its fields `same` hold the values the request carries there.
template <class Answer, std::size_t N>
struct ExtendedAnswer
{
    std::array<frame::FieldDescriptor, N> same;
};

/// What the services that address an interface object by type and instance share (their
/// sources use it): the request and the answer are cEMI telegrams with a greedy payload, whose
/// APDUs are the extended management frame views; the answer taken is the first from the
/// device asked that one row of the answer table below accepts.
class ExtendedExchange
{
public:
    using Request = knx::GenericTelegram<knx::cemi::Frame, 0x11, true, true>;
    using Response = knx::GenericTelegram<knx::cemi::Frame, 0x29, true, true>;

    /// The largest object instance, property id and property index (12-bit fields).
    static constexpr unsigned int MaxField = 4095;

    // The answers, one row a family: the view, and the fields that repeat the request's.
    using ValueAnswer = frame::knx::PropertyExtValueResponse;
    using WriteAnswer = frame::knx::PropertyExtValueWriteConRes;
    using DescriptionAnswer = frame::knx::PropertyExtDescriptionResponse;
    using FunctionAnswer = frame::knx::FunctionPropertyExtStateResponse;
    static constexpr ExtendedAnswer<ValueAnswer, 4> PropertyValue{
        {ValueAnswer::InterfaceObjectType, ValueAnswer::ObjectInstance, ValueAnswer::PropertyId,
         ValueAnswer::StartIndex}};
    static constexpr ExtendedAnswer<WriteAnswer, 4> PropertyWrite{
        {WriteAnswer::InterfaceObjectType, WriteAnswer::ObjectInstance, WriteAnswer::PropertyId,
         WriteAnswer::StartIndex}};
    static constexpr ExtendedAnswer<DescriptionAnswer, 3> DescriptionById{
        {DescriptionAnswer::InterfaceObjectType, DescriptionAnswer::ObjectInstance, DescriptionAnswer::PropertyId}};
    static constexpr ExtendedAnswer<DescriptionAnswer, 3> DescriptionByIndex{
        {DescriptionAnswer::InterfaceObjectType, DescriptionAnswer::ObjectInstance, DescriptionAnswer::PropertyIndex}};
    static constexpr ExtendedAnswer<FunctionAnswer, 3> FunctionProperty{
        {FunctionAnswer::InterfaceObjectType, FunctionAnswer::ObjectInstance, FunctionAnswer::PropertyId}};

    ExtendedExchange() = delete;

    /// The first inputs of every run(...) shortcut: the device, the object and the property.
    template <class In>
    static void setObject(In in, unsigned short address, Poco::UInt16 type, Poco::UInt16 instance, Poco::UInt16 id)
    {
        in.setIndividualAddress(address);
        in.setObjectType(type);
        in.setObjectInstance(instance);
        in.setPropertyId(id);
    }

    /// Writes the object type, instance and property id of the input view `in` into `asked`.
    template <class In, class View>
    static void address(const In& in, View& asked)
    {
        asked.setInterfaceObjectType(in.getObjectType());
        asked.setObjectInstance(in.getObjectInstance());
        asked.setPropertyId(in.getPropertyId());
    }

    /// A property id other than 0, then the instance and the id in 12 bits, with the texts of
    /// the service S.
    template <class S, class In>
    static void validateObject(const In& in)
    {
        requireNonZero(S::ServiceTypeLabel, S::PropertyId_In, in.getPropertyId());
        requireField(S::ServiceTypeLabel, S::ObjectInstance_In, in.getObjectInstance());
        requireField(S::ServiceTypeLabel, S::PropertyId_In, in.getPropertyId());
    }

    /// InvalidInputParameterException (8197) "<label>: <key> 0 is not valid" for 0.
    static void requireNonZero(const std::string& label, const std::string& key, unsigned int value);
    /// InvalidInputParameterException (8197) "<label>: <key> (max=4095)" above MaxField.
    static void requireField(const std::string& label, const std::string& key, unsigned int value);

    /// Sends the APDU `asked` to the service's device and returns the first answer that `rule`
    /// accepts, as an owning view.
    template <class Answer, std::size_t N, class Asked>
    static Answer run(DeviceService& service, const Asked& asked, const ExtendedAnswer<Answer, N>& rule)
    {
        Request request;
        prepare(service, request, asked.getAPCI(), asked);
        Response response;
        RequestResponse::run(service, request, response, [&response, &asked, &rule] {
            std::vector<std::uint8_t> apdu = apduOf(response);
            return accepts(rule, apdu, asked);
        });
        std::vector<std::uint8_t> apdu = apduOf(response);
        return Answer(apdu.data(), apdu.size(), frame::Buffer::Copy);
    }

    /// Sends the APDU `asked` to the service's device and awaits no answer.
    template <class Asked>
    static void send(DeviceService& service, const Asked& asked)
    {
        Request request;
        prepare(service, request, asked.getAPCI(), asked);
        sendOnly(service, request);
    }

    /// The negative-response exception of a return code of 0x60 or above (the code's own class
    /// for 0xF1 to 0xFE, NegativeResponseException 8206 otherwise).
    static void refuseReturnCode(std::uint8_t code);

private:
    /// The service's telegram inputs, then the APDU's APCI and its octets from octet 2 on.
    static void prepare(DeviceService& service, Request& request, std::uint16_t apci, const frame::Buffer& apdu);
    static void sendOnly(DeviceService& service, Request& request);
    /// The received APDU: the APCI's octets, then the payload.
    static std::vector<std::uint8_t> apduOf(const Response& response);
    /// True when the octets of every field lie in both frames and hold the same value.
    static bool sameFields(const frame::Buffer& answer, const frame::Buffer& asked,
                           const frame::FieldDescriptor* fields, std::size_t count);

    template <class Answer, std::size_t N>
    static bool accepts(const ExtendedAnswer<Answer, N>& rule, std::vector<std::uint8_t>& apdu,
                        const frame::Buffer& asked)
    {
        // Shorter than the view: a short answer, passed over.
        if (apdu.size() < Answer::Descriptor.minSize)
            return false;
        const Answer answer(apdu.data(), apdu.size(), frame::Buffer::Reference);
        return answer.isValid() && answer.getAPCI() == Answer::Descriptor.apci &&
               sameFields(answer, asked, rule.same.data(), rule.same.size());
    }
};

} // namespace tarvo::services
