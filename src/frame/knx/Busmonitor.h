#pragma once

#include "frame/knx/CemiMessage.h"
#include "frame/knx/ControlField1.h"
#include "frame/knx/ControlField2.h"
#include "frame/knx/NPDU.h"
#include "frame/knx/TPDU.h"
#include "utility/HexDump.h"

#include <cstdint>

namespace tarvo::frame::knx {

/// A cEMI message that carries a frame as the medium had it, behind its additional information:
/// L_Busmon.ind (0x2B) and the raw frames L_Raw.req (0x10), L_Raw.ind (0x2D) and L_Raw.con
/// (0x2F). The raw frame is a twisted-pair data, acknowledgement or poll frame with its checksum
/// last, or a KNX RF frame. A standard twisted-pair frame has no control field 2: its NPCI octet
/// (address type, hop count, length) stands where an extended frame has its length octet, so
/// every field from the source on lies one octet earlier (see index()). An RF frame it reads by
/// RfLayout, and converts to its own layout (fromRf) to decode it. No size is checked when the
/// message is made over octets; isValid and the checked accessors do.
///
/// The getters of the control fields, NPDU and TPDU rebind a member view to the message's octet
/// and return it, valid while the message's octets stay where they are.
class Busmonitor final : public CemiMessage
{
public:
    /// The first octet of the raw frame, the control field.
    static constexpr FieldDescriptor Control = behindLength(u8("control", 2), AdditionalInfoLengthOctet);
    static constexpr FieldDescriptor FrameTypeFlag =
        behindLength(bits("frame_type_flag", 2, 7, 1), AdditionalInfoLengthOctet);
    // The NPCI octet of a standard frame (link-frame offset 8, placed by index()).
    static constexpr FieldDescriptor NpciAddressType =
        behindLength(bits("destination_address_type", 8, 7, 1), AdditionalInfoLengthOctet);
    static constexpr FieldDescriptor NpciHopCount = behindLength(bits("hop_count", 8, 6, 3), AdditionalInfoLengthOctet);
    static constexpr FieldDescriptor NpciLength = behindLength(bits("length", 8, 3, 4), AdditionalInfoLengthOctet);

    static constexpr std::size_t MinSize = 3;
    static constexpr std::uint8_t LDataInd = 0x29;

    /// 3 zero octets with room for 256; no default is applied.
    Busmonitor();
    explicit Busmonitor(std::uint8_t messageCode);
    Busmonitor(std::uint8_t* data, std::size_t size, Mode mode);
    /// The buffer as the frame base copies it; the member views are rebound at their next getter call.
    Busmonitor(const Busmonitor& other) = default;
    Busmonitor& operator=(const Busmonitor& other) = default;
    ~Busmonitor() override;

    /// The octet of link-frame offset n: n + L up to offset 3; above it n + L in an extended frame
    /// and n + L - 1 in a standard frame (read from the frame-type flag of control field 1).
    std::size_t index(std::size_t offset) const;

    ControlField1& getControlField1();
    const ControlField1& getControlField1() const;
    /// Octet 3 + L (the source's high octet in a standard frame).
    ControlField2& getControlField2();
    const ControlField2& getControlField2() const;
    /// The NPCI octet of a standard frame, the length octet of an extended one.
    NPDU& getNpdu();
    const NPDU& getNpdu() const;
    TPDU& getTpdu();
    const TPDU& getTpdu() const;

    std::uint16_t getSource() const;
    std::uint16_t getDestination() const;

    /// At least 2 octets from the TPCI octet on, the checksum not counted; never throws.
    bool hasApdu() const;
    /// From the TPCI octet to the octet before the checksum (an owning copy, or a view); empty when
    /// only the checksum lies there. OutOfBoundsException when no octet lies at the TPCI octet.
    Buffer getApduBuffer(bool copy) const;
    /// The last octet; 0 for an empty message.
    std::uint8_t getChecksum() const;

    // The raw frame by its control octet c: data (c & 0x53) == 0x10, else poll c == 0xF0, else
    // acknowledgement (c & 0x33) == 0, else invalid; extended when the frame-type flag is 0.
    bool isDataFrame() const;
    bool isPollFrame() const;
    bool isAckFrame() const;
    bool isInvalidFrame() const;
    bool isExtendedFrame() const;

    /// At least 3 octets, with message code 0x10, 0x2B, 0x2D or 0x2F.
    bool isValid() const override;

    /// The data frame as a cEMI L_Data.ind, without the checksum: an extended frame as it stands
    /// (additional information kept); a standard frame with control field 2 and the NPDU length
    /// from its NPCI, no additional information. FrameException (0x7000) "The busmonitor frame is
    /// not a data frame" for any other frame.
    Buffer convertToLDataInd() const;

    // KNX RF frames (octets laid out as RfLayout places them; Rf gives these as its own).

    /// The RF frame as a cEMI L_Raw.req (0x10) in the busmonitor layout: the RF info block as its
    /// additional information, an extended frame (control field 1 0x2C, 0x3C with a domain
    /// address; control field 2 from the LPCI and KNX-Ctrl), source, destination, the NPDU length
    /// (the octets behind the TPCI), TPCI, APCI and data without the CRCs, and checksum 0xFF.
    /// OutOfBoundsException below 19 octets.
    static Busmonitor fromRf(const Buffer& rf);
    /// The octets of the RF frame that hold key material, found in the APDU of its conversion and
    /// mapped back across the CRCs; none below 19 octets.
    static utility::HexDump::Ranges rfKeyOctets(const Buffer& rf);
    /// The RF frame decoded: control field 1 of the conversion under "control_field_1.", the
    /// conversion decoded as a busmonitor frame, then the RF frame's "frame.data" (key octets
    /// zeroed) and "frame.size". OutOfBoundsException below 19 octets.
    static void rfToPropertyCollection(utility::PropertyCollection& collection, const Buffer& rf);

    /// Name, protocol, code and L, then an RF frame by the RF way (its conversion decoded, the
    /// additional information joined with the RF info block) or a twisted-pair frame by its kind
    /// ("frame_format" l_data, l_ack, l_poll or l_invalid, with the fields of a data frame), then
    /// "frame.data" with its key octets zeroed and "frame.size". An RF frame too short to convert
    /// adds no RF key. OutOfBoundsException where a data frame ends before its addresses, after the
    /// keys written so far.
    void toPropertyCollection(utility::PropertyCollection& collection) const override;

private:
    /// The field at the octet that index() gives for its link-frame offset.
    FieldDescriptor at(const FieldDescriptor& field) const;
    std::uint8_t control() const;
    void decodeRf(utility::PropertyCollection& collection, const Buffer& rf) const;
    void decodeTwistedPair(utility::PropertyCollection& collection) const;

    mutable ControlField1 _controlField1;
    mutable ControlField2 _controlField2;
    mutable NPDU _npdu;
    mutable TPDU _tpdu;
};

} // namespace tarvo::frame::knx
