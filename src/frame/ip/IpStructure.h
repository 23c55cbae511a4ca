#pragma once

#include "frame/FrameView.h"

#include <cstdint>

namespace tarvo::frame::ip {

/// "frame.protocol" of the structures of the decode-only KNXnet/IP model.
inline constexpr const char* StructureProtocol = "ip";

/// A structure that opens with its own length octet (every structure of the model but the
/// header and the service family entry). The length is a plain field: writing it neither resizes
/// the structure nor is it compared with the octets held; only the data tail reads it.
template <class Derived>
class LengthLedStructure : public FrameView<Derived>
{
public:
    static constexpr FieldDescriptor StructureLength = u8("structure_length", 0);

    using FrameView<Derived>::FrameView;

    std::uint8_t getStructureLength() const { return this->template readField<StructureLength>(); }
    void setStructureLength(std::uint8_t length) { this->template writeField<StructureLength>(length); }
};

/// A length-led structure whose fixed part of DataOctet octets is followed by a data tail up to
/// the structure length (HPAI, DIB, SupportedServicesDIB, CRI, CRD and ConnectionHeader).
template <class Derived, std::uint16_t DataOctet>
class MeasuredStructure : public LengthLedStructure<Derived>
{
public:
    static constexpr FieldDescriptor Data = measured("data", DataOctet);

    using LengthLedStructure<Derived>::LengthLedStructure;

    /// A view of the octets from the end of the fixed part up to the structure length; it lives no
    /// longer than the structure's octets. OutOfBoundsException when the structure length lies
    /// below the fixed part or beyond the octets held.
    Buffer getData() const { return this->template readBytes<Data>(); }
    /// Copies the first (structure length - fixed part) octets of data, growing the structure to
    /// exactly its structure length when it holds fewer octets; set the structure length first.
    /// BufferTooSmallException, with nothing written, when data holds fewer octets or the
    /// structure length lies below the fixed part.
    void setData(const Buffer& data) { this->template writeBytes<Data>(data); }
};

} // namespace tarvo::frame::ip

/// The getter and setter of the Number field `Field` of a structure: getField() and setField(value).
#define TARVO_IP_NUMBER_ACCESSORS(Field)                                                                               \
    auto get##Field() const { return this->template readField<Field>(); }                                             \
    void set##Field(::tarvo::frame::UIntFor<Field.width> value) { this->template writeField<Field>(value); }
