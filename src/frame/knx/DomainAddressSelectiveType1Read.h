#pragma once

#include "frame/knx/DomainAddressSelectiveReadFrame.h"

namespace tarvo::frame::knx {

/// A_DomainAddressSelective_Read of type 1: the first and the last 6-octet domain address of
/// the range asked for, then a reserved octet.
class DomainAddressSelectiveType1Read final : public DomainAddressSelectiveReadFrame<DomainAddressSelectiveType1Read>
{
public:
    static constexpr FrameDescriptor Descriptor = frameDescriptor("DomainAddressSelectiveType1Read", "knx", ApciForm::Long10,
                                                                  Apci, 16, Type1Fields, Type1Defaults);

    using DomainAddressSelectiveReadFrame::DomainAddressSelectiveReadFrame;

    /// Views of octets 3 to 8 and 9 to 14.
    Buffer getDomainAddressStart() const { return readBytes<DomainAddressStart>(); }
    Buffer getDomainAddressEnd() const { return readBytes<DomainAddressEnd>(); }
    /// The first 6 octets of address; BufferTooSmallException (0x7002) when it holds fewer.
    void setDomainAddressStart(const Buffer& address) { writeBytes<DomainAddressStart>(address); }
    void setDomainAddressEnd(const Buffer& address) { writeBytes<DomainAddressEnd>(address); }
    std::uint8_t getreserved() const { return readField<Reserved>(); }
    void setreserved(std::uint8_t value) { writeField<Reserved>(value); }
};

} // namespace tarvo::frame::knx
