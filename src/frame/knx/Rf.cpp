#include "frame/knx/Rf.h"

#include "frame/FrameCodec.h"
#include "frame/FrameException.h"
#include "frame/NestedPart.h"
#include "frame/knx/Busmonitor.h"
#include "utility/PropertyCollection.h"

#include <vector>

namespace tarvo::frame::knx {

namespace {

constexpr std::uint8_t RawRequest = 0x10;
constexpr std::uint8_t RfInfoType = 0x02;
constexpr std::uint8_t RfInfoLength = 8;
constexpr std::uint8_t Checksum = 0xFF;
/// Control field 1 of a converted frame: extended frame, repeat flag set, low priority; the AET
/// goes to bit 4 (0 system broadcast for a serial number).
constexpr std::uint8_t ConvertedControl1 = 0x2C;
/// The link data from KNX-Ctrl on: KNX-Ctrl, source, destination, LPCI, then the TPCI octet.
constexpr std::size_t LpciInData = 5;
constexpr std::size_t TpciInData = 6;

FieldDescriptor crcOf(std::uint8_t block)
{
    FieldDescriptor field = Rf::Crc;
    field.octet = static_cast<std::uint16_t>(field.octet + Rf::BlockSize * block);
    return field;
}

/// The octet of the frame that holds octet j of the link data (from KNX-Ctrl on, CRCs left out).
std::size_t frameOctetOf(std::size_t j)
{
    return Rf::FirstBlockSize + j + Rf::CrcSize * (j / Rf::BlockData);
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
    const std::size_t size = getSize();
    if (size < FirstBlockSize)
        return false;
    const std::size_t blocks = 1 + (size - FirstBlockSize + BlockSize - 1) / BlockSize;
    try
    {
        return getLength() == size - 1 - CrcSize * blocks && getC() == CFieldValue && getEsc() == EscFieldValue;
    }
    catch (...)
    {
        return false;
    }
}

Rf::InfoBlock Rf::infoBlock() const
{
    InfoBlock block{RfInfoType, RfInfoLength};
    const Buffer info = getBuffer(RfInfo.octet, SnDoa.octet + SnDoa.width - RfInfo.octet);
    std::copy(info.begin(), info.end(), block.begin() + 2);
    block.back() = static_cast<std::uint8_t>(FrameCodec::readNumber(*this, LpciFrameNumber));
    return block;
}

Busmonitor Rf::toCEmi() const
{
    if (getSize() < MinConvertibleSize)
        throw OutOfBoundsException(FrameErrorOutOfBounds);
    // The link data from KNX-Ctrl on, without the CRC of the last block, then without those of the
    // full blocks before it.
    std::vector<std::uint8_t> data(begin() + KnxCtrl.octet, end() - CrcSize);
    for (std::size_t p = 0; p + BlockSize < data.size(); p += BlockData)
        data.erase(data.begin() + static_cast<long>(p + BlockData), data.begin() + static_cast<long>(p + BlockSize));
    data.push_back(Checksum);
    // The NPDU length counts the octets behind the TPCI, the checksum not.
    data[LpciInData] = static_cast<std::uint8_t>(data.size() - TpciInData - 2);

    Busmonitor cemi(RawRequest);
    const InfoBlock block = infoBlock();
    cemi.setAdditionalInfo(Buffer(std::vector<std::uint8_t>(block.begin(), block.end())));
    const std::size_t control = cemi.index(Busmonitor::ControlField1Octet.octet);
    const auto aet = static_cast<std::uint8_t>(getLpciAet());
    const std::uint8_t control2 = static_cast<std::uint8_t>((getLpci() & 0xF0) | (getKnxCtrl() & 0x0F));
    data[0] = control2; // control field 2 takes the place of KNX-Ctrl
    cemi.setSize(control + 1);
    cemi.set(control, static_cast<std::uint8_t>(ConvertedControl1 | aet << 4));
    cemi.setBuffer(control + 1, Buffer(data));
    return cemi;
}

utility::HexDump::Ranges Rf::keyOctets() const
{
    utility::HexDump::Ranges ranges;
    if (getSize() < MinConvertibleSize)
        return ranges;
    const Busmonitor cemi = toCEmi();
    if (!cemi.hasApdu())
        return ranges;
    const Buffer apdu = cemi.getApduBuffer(false);
    const utility::HexDump::Range hidden = utility::HexDump::apduKeyMaterial(apdu.getPointer(), apdu.getSize());
    for (std::size_t k = hidden.first; k < hidden.last; ++k)
    {
        const std::size_t at = frameOctetOf(TpciInData + k);
        if (!ranges.empty() && ranges.back().last == at)
            ++ranges.back().last;
        else
            ranges.push_back({at, at + 1});
    }
    return ranges;
}

void Rf::toPropertyCollection(utility::PropertyCollection& collection) const
{
    const Busmonitor cemi = toCEmi();
    joinNestedPart(collection, Busmonitor::ControlField1Octet.key, cemi.getControlField1());
    cemi.toPropertyCollection(collection);
    std::vector<std::uint8_t> data = getVector();
    FrameCodec::zeroKeyOctets(data, 0, keyOctets());
    collection.setProperty("frame.data", data);
    collection.setProperty("frame.size", static_cast<std::uint64_t>(getSize()));
}

} // namespace tarvo::frame::knx
