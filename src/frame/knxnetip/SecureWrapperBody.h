#pragma once

#include "frame/knxnetip/AuthenticatedBody.h"

#include <cstdint>
#include <vector>

namespace tarvo::frame::knxnetip {

/// The body of a secure wrapper (0x0950): secure session identifier, sequence information (48
/// bits), serial number, message tag, the encapsulated (protected) KNXnet/IP frame and the
/// 16-octet message authentication code, which is always the last 16 octets (its accessors come
/// from AuthenticatedBody). Everything here travels in the open; nothing is enciphered or checked.
///
/// A body is at least 32 octets; the encapsulated frame is the size - 32 octets from octet 16.
/// A body sized below 32 octets by hand has no encapsulated frame and no code: their accessors
/// throw OutOfBoundsException (0x7001) and the decoded form shows "---" for both.
class SecureWrapperBody final : public AuthenticatedBody<SecureWrapperBody>
{
public:
    static constexpr std::uint8_t MacSize = 16;
    static constexpr FieldDescriptor SecureSessionIdentifier = u16("secure_session_identifier", 0);
    static constexpr FieldDescriptor SequenceInformation = u48("sequence_information", 2);
    static constexpr FieldDescriptor SerialNumber = block("serial_number", 8, 6);
    static constexpr FieldDescriptor MessageTag = u16("message_tag", 14);
    static constexpr FieldDescriptor EncapsulatedFrame = run("encapsulated_frame", 16, MacSize);
    static constexpr FieldDescriptor MessageAuthenticationCode = trailer("message_authentication_code", 16, MacSize);
    static constexpr FieldDescriptor Fields[] = {SecureSessionIdentifier, SequenceInformation, SerialNumber,
                                                 MessageTag,              EncapsulatedFrame,   MessageAuthenticationCode};
    static constexpr FieldDefault Defaults[] = {{SecureSessionIdentifier, 0}, {MessageTag, 0}};
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("SecureWrapperBody", Protocol, ApciForm::None, 0, 32, Fields, Defaults);

    /// Over octets (at least 32), default (32 zero octets), (size, capacity) for a body with room
    /// for an encapsulated frame of size - 32 octets, and from a property collection: 32 octets,
    /// then fromPropertyCollection, which sizes the body for its "encapsulated_frame".
    using AuthenticatedBody::AuthenticatedBody;
    using FrameView::toPropertyCollection;

    std::uint16_t getSecureSessionIdentifier() const { return readField<SecureSessionIdentifier>(); }
    void setSecureSessionIdentifier(std::uint16_t id) { writeField<SecureSessionIdentifier>(id); }
    /// Octets 2-7; the two high octets of a 64-bit value are dropped when it is written.
    std::uint64_t getSequenceInformation() const { return readField<SequenceInformation>(); }
    void setSequenceInformation(std::uint64_t sequence) { writeField<SequenceInformation>(sequence); }
    std::vector<std::uint8_t> getSerialNumber() const { return OctetString::read(*this, SerialNumber); }
    void setSerialNumber(const std::vector<std::uint8_t>& serial) { OctetString::write(*this, SerialNumber, serial); }
    std::uint16_t getMessageTag() const { return readField<MessageTag>(); }
    void setMessageTag(std::uint16_t tag) { writeField<MessageTag>(tag); }

    /// A view of the size - 32 octets from octet 16.
    Buffer getEncapsulatedFrame() const;
    /// Copies the first size - 32 octets of frame to octet 16; the size stays (BufferTooSmallException
    /// for a shorter frame).
    void setEncapsulatedFrame(const Buffer& frame);

    void toPropertyCollection(utility::PropertyCollection& collection) const override;

private:
    /// OutOfBoundsException below 32 octets, where size - 32 would wrap around.
    void checkMinimum() const;
};

} // namespace tarvo::frame::knxnetip
