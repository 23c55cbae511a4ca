#pragma once

#include "frame/knxnetip/DIB.h"
#include "frame/knxnetip/DibEntries.h"
#include "frame/knxnetip/TunnellingSlot.h"

#include <vector>

namespace tarvo::frame::knxnetip {

/// The tunnelling-information DIB (description type 7): the maximal interface APDU length,
/// then one 4-octet TunnellingSlot per tunnelling slot up to the structure length. Its decoded
/// form is the DIB's.
class TunnellingInformationDIB : public FrameView<TunnellingInformationDIB, DIB>
{
    using View = FrameView<TunnellingInformationDIB, DIB>;

public:
    /// What the 8-bit structure length can carry: 4 + 4 x 62 = 252 octets.
    static constexpr std::size_t MaxSlots = 62;
    static constexpr FieldDescriptor MaximalInterfaceApduLength = u16("maximal_interface_apdu_length", 2);
    static constexpr FieldDescriptor TunnelingSlotsData = measured("tunneling_slots_data", 4);
    static constexpr FieldDefault Defaults[] = {{StructureLength, 4}, {DescriptionTypeCode, 7}};
    static constexpr FrameDescriptor Descriptor = frameDescriptor("DIB", Protocol, ApciForm::None, 0, 4, DIB::Fields, Defaults);

    using View::View;

    std::uint16_t getMaximalInterfaceAPDULength() const { return readField<MaximalInterfaceApduLength>(); }
    void setMaximalInterfaceAPDULength(std::uint16_t length) { writeField<MaximalInterfaceApduLength>(length); }

    /// A view of the (structure length - 4) octets behind the head; OutOfBoundsException when
    /// the structure length is below 4 or beyond the octets held.
    Buffer getTunnelingSlotsData() const { return readBytes<TunnelingSlotsData>(); }
    /// Copies (structure length - 4) octets of data behind the head.
    void setTunnelingSlotsData(const Buffer& data) { writeBytes<TunnelingSlotsData>(data); }

    /// Structure length 4 + 4 x the number of slots, then their octets in order. Poco::RangeException,
    /// before any write, for more than 62 slots.
    void setTunnelingSlots(const std::vector<TunnellingSlot>& slots);
    /// The entries of the data, each a view of this DIB's octets (valid while the DIB lives and
    /// is not grown); a remainder shorter than a slot is left out.
    const std::vector<TunnellingSlot>& getTunnelingSlots() const { return _slots.split(getTunnelingSlotsData()); }

private:
    mutable DibEntries<TunnellingSlot> _slots;
};

} // namespace tarvo::frame::knxnetip
