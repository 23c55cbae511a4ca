#pragma once

#include "frame/FrameView.h"

#include <array>
#include <iterator>
#include <utility>

namespace tarvo::frame::stack_rpc {

/// The family of stack-RPC packets: a 12-octet header (packet id, version, service, status and
/// body length, big-endian), then the service's body. `ServiceCode` and `DefaultBodyLength` are
/// the class's defaults; the default and shortest frame is the header plus that body length.
/// Nothing keeps the body length in step with the body: writing a body changes no length, and no
/// length is compared with the frame here (Frame::isValid does).
template <class Derived, std::uint16_t ServiceCode_, std::uint16_t DefaultBodyLength_>
class StackRpcFrame : public FrameView<Derived>
{
public:
    static constexpr const char* Protocol = "stack_rpc";
    /// "ZdRc" read as a big-endian number.
    static constexpr std::uint32_t Tag = 0x5A645263;
    static constexpr std::uint16_t ProtocolVersion = 0x0100;
    static constexpr std::uint16_t ServiceCode = ServiceCode_;
    static constexpr std::uint16_t DefaultBodyLength = DefaultBodyLength_;
    static constexpr std::size_t HeaderSize = 12;
    static constexpr std::size_t MinSize = HeaderSize + DefaultBodyLength;

    static constexpr FieldDescriptor PacketId = bits("packet_id", 0, 7, 32);
    static constexpr FieldDescriptor Version = u16("version", 4);
    static constexpr FieldDescriptor Service = u16("service", 6);
    static constexpr FieldDescriptor Status = u16("status", 8);
    static constexpr FieldDescriptor BodyLength = u16("body_length", 10);
    static constexpr std::array<FieldDescriptor, 5> HeaderFields{{PacketId, Version, Service, Status, BodyLength}};
    static constexpr FieldDefault Defaults[] = {
        {PacketId, Tag}, {Version, ProtocolVersion}, {Service, ServiceCode}, {Status, 0}, {BodyLength, DefaultBodyLength}};

    /// The header's fields, then those of the body.
    template <std::size_t N>
    static constexpr std::array<FieldDescriptor, HeaderFields.size() + N> withHeader(const FieldDescriptor (&body)[N])
    {
        return withHeader(body, std::make_index_sequence<N>{});
    }
    template <std::size_t N>
    static constexpr std::array<FieldDescriptor, HeaderFields.size() + N>
    withHeader(const std::array<FieldDescriptor, N>& body)
    {
        return withHeader(body, std::make_index_sequence<N>{});
    }

    /// The descriptor of a class of the family: its name, its fields (the header's first) and the header defaults.
    template <std::size_t N>
    static constexpr FrameDescriptor describe(const char* name, const std::array<FieldDescriptor, N>& fields)
    {
        return frameDescriptor(name, Protocol, ApciForm::None, 0, FrameSizes{MinSize, MinSize}, fields.data(), N,
                               Defaults, std::size(Defaults));
    }

    using FrameView<Derived>::FrameView;

    void setPacketId(std::uint32_t id) { this->template writeField<PacketId>(id); }
    std::uint32_t getPacketId() const { return this->template readField<PacketId>(); }
    void setVersion(std::uint16_t version) { this->template writeField<Version>(version); }
    std::uint16_t getVersion() const { return this->template readField<Version>(); }
    void setService(std::uint16_t service) { this->template writeField<Service>(service); }
    std::uint16_t getService() const { return this->template readField<Service>(); }
    void setStatus(std::uint16_t status) { this->template writeField<Status>(status); }
    std::uint16_t getStatus() const { return this->template readField<Status>(); }
    void setBodyLength(std::uint16_t length) { this->template writeField<BodyLength>(length); }
    std::uint16_t getBodyLength() const { return this->template readField<BodyLength>(); }

private:
    template <class Body, std::size_t... I>
    static constexpr std::array<FieldDescriptor, HeaderFields.size() + sizeof...(I)>
    withHeader(const Body& body, std::index_sequence<I...>)
    {
        return {{HeaderFields[0], HeaderFields[1], HeaderFields[2], HeaderFields[3], HeaderFields[4], body[I]...}};
    }
};

} // namespace tarvo::frame::stack_rpc
