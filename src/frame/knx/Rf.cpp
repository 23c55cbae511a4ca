/*
 * Reads and writes the fields of a KNX RF frame in place by handing RfLayout's descriptors to
 * FrameCodec. The descriptors are constants except that of the CRC, which is shifted to the wanted
 * block first. Checking and the info block are left to RfLayout, and conversion, key octets and
 * the decoded form to Busmonitor, so a frame held here and one carried there follow the same
 * rules. No setter updates the L-field or a CRC after another field changes; the caller sets those
 * too.
 */
#include "frame/knx/Rf.h"

#include "frame/FrameCodec.h"
#include "frame/knx/Busmonitor.h"

namespace tarvo::frame::knx {

namespace {

FieldDescriptor crcOf(std::uint8_t block)
{
    // Works on a copy, as the shared descriptor stays that of block 0. Block 1 gives octet 10 + 18
    // = 28 and block 2 gives 46. This holds for full blocks only: a shorter last block has its CRC
    // earlier, right behind its data.
    FieldDescriptor field = RfLayout::Crc;
    field.octet = static_cast<std::uint16_t>(field.octet + RfLayout::BlockSize * block);
    return field;
}

} // namespace

// The new frame is block 0 alone, so KNX-Ctrl (octet 12) and the LPCI (octet 17) lie past its end
// until it is grown.
Rf::Rf()
    : AbstractProtocolFrame(RfLayout::FirstBlockSize, 256)
{
    // The L-field stays 0 here, so isValid is false until setLength is called; a bare 12-octet
    // frame needs 9.
    initDefaults();
}

// Does not call initDefaults, which would overwrite the C-field and Esc-field of a received frame
// and hide wrong values from isValid.
Rf::Rf(std::uint8_t* data, std::size_t size, Mode mode)
    : AbstractProtocolFrame(data, size, mode)
{
}

Rf::~Rf() = default;

void Rf::initDefaults()
{
    FrameCodec::writeNumber(*this, RfLayout::CField, RfLayout::CFieldValue);
    FrameCodec::writeNumber(*this, RfLayout::EscField, RfLayout::EscFieldValue);
}

std::uint8_t Rf::getLength() const
{
    return static_cast<std::uint8_t>(FrameCodec::readNumber(*this, RfLayout::LField));
}

void Rf::setLength(std::uint8_t length)
{
    FrameCodec::writeNumber(*this, RfLayout::LField, length);
}

std::uint8_t Rf::getC() const
{
    return static_cast<std::uint8_t>(FrameCodec::readNumber(*this, RfLayout::CField));
}

std::uint8_t Rf::getEsc() const
{
    return static_cast<std::uint8_t>(FrameCodec::readNumber(*this, RfLayout::EscField));
}

std::uint8_t Rf::getRfInfo() const
{
    return static_cast<std::uint8_t>(FrameCodec::readNumber(*this, RfLayout::RfInfo));
}

// Replaces the whole octet, signal strength, battery and direction bits included, so call it
// before the setters of those single fields.
void Rf::setRfInfo(std::uint8_t info)
{
    FrameCodec::writeNumber(*this, RfLayout::RfInfo, info);
}

Rf::RxStrength Rf::getRfInfoRxStrength() const
{
    // The field is two bits wide, so each value it can hold has an enumerator. An RF-Info of 0x0A
    // reads as Medium here, with battery Good and Bidirectional.
    return static_cast<RxStrength>(FrameCodec::readNumber(*this, RfLayout::RfInfoRxStrength));
}

void Rf::setRfInfoRxStrength(RxStrength strength)
{
    FrameCodec::writeNumber(*this, RfLayout::RfInfoRxStrength, static_cast<std::uint8_t>(strength));
}

Rf::Battery Rf::getRfInfoBattery() const
{
    return static_cast<Battery>(FrameCodec::readNumber(*this, RfLayout::RfInfoBattery));
}

void Rf::setRfInfoBattery(Battery battery)
{
    FrameCodec::writeNumber(*this, RfLayout::RfInfoBattery, static_cast<std::uint8_t>(battery));
}

Rf::Unidir Rf::getRfInfoUnidir() const
{
    return static_cast<Unidir>(FrameCodec::readNumber(*this, RfLayout::RfInfoUnidir));
}

void Rf::setRfInfoUnidir(Unidir unidir)
{
    FrameCodec::writeNumber(*this, RfLayout::RfInfoUnidir, static_cast<std::uint8_t>(unidir));
}

void Rf::setSnDoa(const Buffer& address)
{
    FrameCodec::writeBytes(*this, RfLayout::SnDoa, address);
}

Buffer Rf::getSnDoa(bool copy) const
{
    const Buffer address = FrameCodec::readBytes(*this, RfLayout::SnDoa);
    // Going through a vector detaches the octets from the frame. The view shares them instead, so
    // it must not be used once the frame's memory is gone.
    return copy ? Buffer(address.getVector()) : address;
}

std::uint16_t Rf::getCrc(std::uint8_t block) const
{
    return static_cast<std::uint16_t>(FrameCodec::readNumber(*this, crcOf(block)));
}

void Rf::setCrc(std::uint16_t crc, std::uint8_t block)
{
    FrameCodec::writeNumber(*this, crcOf(block), crc);
}

std::uint8_t Rf::getKnxCtrl() const
{
    return static_cast<std::uint8_t>(FrameCodec::readNumber(*this, RfLayout::KnxCtrl));
}

void Rf::setKnxCtrl(std::uint8_t ctrl)
{
    FrameCodec::writeNumber(*this, RfLayout::KnxCtrl, ctrl);
}

std::uint8_t Rf::getLpci() const
{
    return static_cast<std::uint8_t>(FrameCodec::readNumber(*this, RfLayout::Lpci));
}

// Overwrites the address type and frame number bits as well, so a later setLpciAet is needed if
// the type must differ from bit 0 of lpci.
void Rf::setLpci(std::uint8_t lpci)
{
    FrameCodec::writeNumber(*this, RfLayout::Lpci, lpci);
}

Rf::Aet Rf::getLpciAet() const
{
    return static_cast<Aet>(FrameCodec::readNumber(*this, RfLayout::LpciAet));
}

void Rf::setLpciAet(Aet aet)
{
    // Changes only how octets 4 to 9 are to be understood; the address itself is set apart, with
    // setSnDoa.
    FrameCodec::writeNumber(*this, RfLayout::LpciAet, static_cast<std::uint8_t>(aet));
}

bool Rf::isValid() const
{
    return RfLayout::isValid(*this);
}

Rf::InfoBlock Rf::infoBlock() const
{
    return RfLayout::infoBlock(*this);
}

Busmonitor Rf::toCEmi() const
{
    return Busmonitor::fromRf(*this);
}

utility::HexDump::Ranges Rf::keyOctets() const
{
    return Busmonitor::rfKeyOctets(*this);
}

void Rf::toPropertyCollection(utility::PropertyCollection& collection) const
{
    Busmonitor::rfToPropertyCollection(collection, *this);
}

} // namespace tarvo::frame::knx
