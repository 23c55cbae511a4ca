#include "frame/knx/Rf.h"

#include "frame/FrameCodec.h"
#include "frame/knx/Busmonitor.h"

namespace tarvo::frame::knx {

namespace {

FieldDescriptor crcOf(std::uint8_t block)
{
    FieldDescriptor field = Rf::Crc;
    field.octet = static_cast<std::uint16_t>(field.octet + Rf::BlockSize * block);
    return field;
}

} // namespace

Rf::Rf()
    : AbstractProtocolFrame(FirstBlockSize, 256)
{
    initDefaults();
}

Rf::Rf(std::uint8_t* data, std::size_t size, Mode mode)
    : AbstractProtocolFrame(data, size, mode)
{
}

Rf::~Rf() = default;

void Rf::initDefaults()
{
    FrameCodec::writeNumber(*this, CField, CFieldValue);
    FrameCodec::writeNumber(*this, EscField, EscFieldValue);
}

std::uint8_t Rf::getLength() const
{
    return static_cast<std::uint8_t>(FrameCodec::readNumber(*this, LField));
}

void Rf::setLength(std::uint8_t length)
{
    FrameCodec::writeNumber(*this, LField, length);
}

std::uint8_t Rf::getC() const
{
    return static_cast<std::uint8_t>(FrameCodec::readNumber(*this, CField));
}

std::uint8_t Rf::getEsc() const
{
    return static_cast<std::uint8_t>(FrameCodec::readNumber(*this, EscField));
}

std::uint8_t Rf::getRfInfo() const
{
    return static_cast<std::uint8_t>(FrameCodec::readNumber(*this, RfInfo));
}

void Rf::setRfInfo(std::uint8_t info)
{
    FrameCodec::writeNumber(*this, RfInfo, info);
}

Rf::RxStrength Rf::getRfInfoRxStrength() const
{
    return static_cast<RxStrength>(FrameCodec::readNumber(*this, RfInfoRxStrength));
}

void Rf::setRfInfoRxStrength(RxStrength strength)
{
    FrameCodec::writeNumber(*this, RfInfoRxStrength, static_cast<std::uint8_t>(strength));
}

Rf::Battery Rf::getRfInfoBattery() const
{
    return static_cast<Battery>(FrameCodec::readNumber(*this, RfInfoBattery));
}

void Rf::setRfInfoBattery(Battery battery)
{
    FrameCodec::writeNumber(*this, RfInfoBattery, static_cast<std::uint8_t>(battery));
}

Rf::Unidir Rf::getRfInfoUnidir() const
{
    return static_cast<Unidir>(FrameCodec::readNumber(*this, RfInfoUnidir));
}

void Rf::setRfInfoUnidir(Unidir unidir)
{
    FrameCodec::writeNumber(*this, RfInfoUnidir, static_cast<std::uint8_t>(unidir));
}

void Rf::setSnDoa(const Buffer& address)
{
    FrameCodec::writeBytes(*this, SnDoa, address);
}

Buffer Rf::getSnDoa(bool copy) const
{
    const Buffer address = FrameCodec::readBytes(*this, SnDoa);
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
    return static_cast<std::uint8_t>(FrameCodec::readNumber(*this, KnxCtrl));
}

void Rf::setKnxCtrl(std::uint8_t ctrl)
{
    FrameCodec::writeNumber(*this, KnxCtrl, ctrl);
}

std::uint8_t Rf::getLpci() const
{
    return static_cast<std::uint8_t>(FrameCodec::readNumber(*this, Lpci));
}

void Rf::setLpci(std::uint8_t lpci)
{
    FrameCodec::writeNumber(*this, Lpci, lpci);
}

Rf::Aet Rf::getLpciAet() const
{
    return static_cast<Aet>(FrameCodec::readNumber(*this, LpciAet));
}

void Rf::setLpciAet(Aet aet)
{
    FrameCodec::writeNumber(*this, LpciAet, static_cast<std::uint8_t>(aet));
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
