#pragma once

#include "frame/AbstractProtocolFrame.h"
#include "frame/knx/RfLayout.h"
#include "utility/HexDump.h"

#include <cstdint>

namespace tarvo::frame::knx {

class Busmonitor;

/// A KNX RF frame as the medium carries it, in the blocks that RfLayout places (its fields are
/// RfLayout's). The CRCs are carried, never computed or checked. No size is checked when the
/// frame is made over octets; isValid and the checked accessors do. Its conversion to cEMI and
/// its decoded form are those that Busmonitor gives the RF frames it carries.
class Rf final : public AbstractProtocolFrame
{
public:
    /// The RF info block that a conversion makes: type 2, 8 info octets.
    using InfoBlock = RfLayout::InfoBlock;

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

    /// RfLayout::isValid of the frame. Never throws.
    bool isValid() const override;

    /// RfLayout::infoBlock of the frame. OutOfBoundsException below 18 octets.
    InfoBlock infoBlock() const;

    /// The frame as a cEMI L_Raw.req (Busmonitor::fromRf). OutOfBoundsException below 19 octets.
    Busmonitor toCEmi() const;

    /// The octets that hold key material (Busmonitor::rfKeyOctets); none below 19 octets.
    utility::HexDump::Ranges keyOctets() const;

    /// The decoded form of the frame (Busmonitor::rfToPropertyCollection). OutOfBoundsException
    /// below 19 octets.
    void toPropertyCollection(utility::PropertyCollection& collection) const override;
};

} // namespace tarvo::frame::knx
