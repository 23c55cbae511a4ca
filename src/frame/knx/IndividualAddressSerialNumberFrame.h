#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

/// The individual address frames addressed by serial number: the 6-octet serial number
/// as a fixed block from octet 2, and in the write the new address in octets 8-9.
/// The four reserved octets that follow in the response and the write have no field:
/// they are carried as received and zero in a frame built here.
template <class Derived>
class IndividualAddressSerialNumberFrame : public FrameView<Derived>
{
public:
    static constexpr FieldSpec SerialNumber = block("serial_number", 2, 6);
    static constexpr FieldSpec NewAddress = u16("new_address", 8);
    static constexpr FieldSpec SerialNumberFields[] = {SerialNumber};
    static constexpr FieldSpec WriteFields[] = {SerialNumber, NewAddress};

    using FrameView<Derived>::FrameView;

    /// A view of exactly octets 2 to 7.
    Buffer getSerialNumber() const { return this->template readBytes<SerialNumber>(); }
    /// The first 6 octets of serial; BufferTooSmallException (0x7002) when it holds fewer.
    void setSerialNumber(const Buffer& serial) { this->template writeBytes<SerialNumber>(serial); }
};

} // namespace tarvo::frame::knx
