#pragma once

#include "frame/AbstractProtocolFrame.h"
#include "frame/FrameDescriptor.h"
#include "utility/HexDump.h"

#include <array>
#include <cstdint>

namespace tarvo::frame::knx {

class Busmonitor;

/// A KNX RF frame as the medium carries it: block 0 (L-field, C-field 0x44, Esc-field 0xFF, RF-Info,
/// serial number or domain address, CRC) and the blocks behind it of up to 16 data octets, each
/// followed by its 2-octet CRC (KNX-Ctrl, source, destination, LPCI, then TPCI, APCI and data). The
/// CRCs are carried, never computed or checked. No size is checked when the frame is made over
/// octets; isValid and the checked accessors do.
class Rf final : public AbstractProtocolFrame
{
public:
    /// Received signal strength, bits 3-2 of RF-Info.
    enum class RxStrength : std::uint8_t
    {
        Void = 0,
        Weak = 1,
        Medium = 2,
        Good = 3
    };
    /// Battery state, bit 1 of RF-Info.
    enum class Battery : std::uint8_t
    {
        Weak = 0,
        Good = 1
    };
    /// Bit 0 of RF-Info.
    enum class Unidir : std::uint8_t
    {
        Bidirectional = 0,
        Unidirectional = 1
    };
    /// Address extension type, bit 0 of the LPCI: what octets 4 to 9 hold.
    enum class Aet : std::uint8_t
    {
        SerialNumber = 0,
        DomainAddress = 1
    };

    static constexpr FieldDescriptor LField = u8("l_field", 0);
    static constexpr FieldDescriptor CField = u8("c_field", 1);
    static constexpr FieldDescriptor EscField = u8("esc_field", 2);
    static constexpr FieldDescriptor RfInfo = u8("rf_info", 3);
    static constexpr FieldDescriptor RfInfoRxStrength = bits("rx_strength", 3, 3, 2);
    static constexpr FieldDescriptor RfInfoBattery = bits("battery", 3, 1, 1);
    static constexpr FieldDescriptor RfInfoUnidir = bits("unidir", 3, 0, 1);
    static constexpr FieldDescriptor SnDoa = block("sn_doa", 4, 6);
    /// The CRC of block 0; that of block n lies BlockSize * n octets further.
    static constexpr FieldDescriptor Crc = u16("crc", 10);
    static constexpr FieldDescriptor KnxCtrl = u8("knx_ctrl", 12);
    static constexpr FieldDescriptor Lpci = u8("lpci", 17);
    static constexpr FieldDescriptor LpciFrameNumber = bits("frame_number", 17, 3, 3);
    static constexpr FieldDescriptor LpciAet = bits("aet", 17, 0, 1);

    static constexpr std::uint8_t CFieldValue = 0x44;
    static constexpr std::uint8_t EscFieldValue = 0xFF;
    static constexpr std::size_t FirstBlockSize = 12;
    static constexpr std::size_t BlockSize = 18;
    static constexpr std::size_t BlockData = 16;
    static constexpr std::size_t CrcSize = 2;
    /// Block 0 and block 1 up to its TPCI octet: the least a conversion to cEMI needs.
    static constexpr std::size_t MinConvertibleSize = 19;
    /// The RF info block that a conversion makes: type 2, 8 info octets.
    using InfoBlock = std::array<std::uint8_t, 10>;

    /// 12 octets with room for 256: 0 but for the C-field and the Esc-field (initDefaults).
    Rf();
    Rf(std::uint8_t* data, std::size_t size, Mode mode);
    Rf(const Rf& other) = default;
    Rf& operator=(const Rf& other) = default;
    ~Rf() override;

    /// Writes the C-field 0x44 and the Esc-field 0xFF.
    void initDefaults();

    std::uint8_t getLength() const;
    void setLength(std::uint8_t length);
    std::uint8_t getC() const;
    std::uint8_t getEsc() const;
    std::uint8_t getRfInfo() const;
    void setRfInfo(std::uint8_t info);
    RxStrength getRfInfoRxStrength() const;
    void setRfInfoRxStrength(RxStrength strength);
    Battery getRfInfoBattery() const;
    void setRfInfoBattery(Battery battery);
    Unidir getRfInfoUnidir() const;
    void setRfInfoUnidir(Unidir unidir);
    /// The first 6 octets of the buffer; BufferTooSmallException for fewer.
    void setSnDoa(const Buffer& address);
    /// Octets 4 to 9: an owning copy, or a view of the frame.
    Buffer getSnDoa(bool copy) const;
    /// The CRC at octets 18 * block + 10 and + 11, where a full block has it.
    std::uint16_t getCrc(std::uint8_t block) const;
    void setCrc(std::uint16_t crc, std::uint8_t block);
    std::uint8_t getKnxCtrl() const;
    void setKnxCtrl(std::uint8_t ctrl);
    std::uint8_t getLpci() const;
    void setLpci(std::uint8_t lpci);
    Aet getLpciAet() const;
    void setLpciAet(Aet aet);

    /// At least 12 octets, an L-field that counts the octets after it without the CRCs of the
    /// 1 + ceil((size - 12) / 18) blocks, C-field 0x44 and Esc-field 0xFF. Never throws.
    bool isValid() const override;

    /// The RF info block of the conversion: RF-Info, serial number or domain address, frame number.
    /// OutOfBoundsException below 18 octets.
    InfoBlock infoBlock() const;

    /// The frame as a cEMI L_Raw.req (0x10) in the busmonitor layout: the RF info block as its
    /// additional information, an extended frame (control field 1 0x2C, 0x3C with a domain
    /// address; control field 2 from the LPCI and KNX-Ctrl), source, destination, the NPDU length
    /// (the octets behind the TPCI), TPCI, APCI and data without the CRCs, and checksum 0xFF.
    /// OutOfBoundsException below 19 octets.
    Busmonitor toCEmi() const;

    /// The octets that hold key material, found in the APDU of the conversion and mapped back
    /// across the CRCs; none below 19 octets.
    utility::HexDump::Ranges keyOctets() const;

    /// Control field 1 of the conversion under "control_field_1.", the conversion decoded as a
    /// busmonitor frame, then this frame's "frame.data" (key octets zeroed) and "frame.size".
    /// OutOfBoundsException below 19 octets.
    void toPropertyCollection(utility::PropertyCollection& collection) const override;
};

} // namespace tarvo::frame::knx
