/*
 * Reads, writes and checks a description block made of a length octet, a type octet and two octets
 * per service family. The family list is the source of truth for size(), while the length octet is
 * a separate copy that readImpl() takes from the buffer and prepareWrite() recomputes. isValid()
 * compares the two, so it fails after a list change until the length is refreshed.
 */
#include "knx/SupportedServicesDIB.h"

#include "knx/Buffer.h"

namespace tarvo {
namespace knx {

namespace {

constexpr std::uint32_t HeaderOctets = 2;
constexpr std::uint32_t FamilyOctets = 2;

} // namespace

SupportedServicesDIB::SupportedServicesDIB() = default;

SupportedServicesDIB::~SupportedServicesDIB() = default;

std::uint64_t SupportedServicesDIB::size() const
{
    return HeaderOctets + FamilyOctets * families_.size();
}

bool SupportedServicesDIB::isValid() const
{
    return type_ == SupportedServicesType && length_ == size();
}

void SupportedServicesDIB::setDefaults()
{
    families_.clear();
    length_ = static_cast<std::uint8_t>(size());
    type_ = SupportedServicesType;
}

void SupportedServicesDIB::prepareWrite()
{
    length_ = static_cast<std::uint8_t>(size());
}

std::uint64_t SupportedServicesDIB::readImpl(const Buffer& buffer)
{
    families_.clear();
    length_ = buffer.readByte(0);
    type_ = buffer.readByte(1);
    // An odd length loses its last octet: 7 gives (7 - 2) / 2 = 2 families, so size() is 6 and
    // isValid() then reports the mismatch.
    const std::uint32_t count = length_ < HeaderOctets + FamilyOctets ? 0 : (length_ - HeaderOctets) / FamilyOctets;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const std::uint32_t offset = HeaderOctets + FamilyOctets * i;
        families_.emplace_back(buffer.readByte(offset), buffer.readByte(offset + 1));
    }
    return size();
}

std::uint64_t SupportedServicesDIB::writeImpl(Buffer& buffer)
{
    buffer.writeByte(0, length_);
    buffer.writeByte(1, type_);
    std::uint32_t offset = HeaderOctets;
    for (const ServiceFamily& family : families_)
    {
        buffer.writeByte(offset, family.getId());
        buffer.writeByte(offset + 1, family.getVersion());
        offset += FamilyOctets;
    }
    return offset;
}

} // namespace knx
} // namespace tarvo
