#include "knx/KnxNetIpHeader.h"

#include <Poco/Exception.h>

#include <algorithm>

namespace tarvo {
namespace knx {

namespace {

const std::vector<std::uint8_t>& defaultVersions()
{
    static const std::vector<std::uint8_t> versions{0x10, 0x20};
    return versions;
}

} // namespace

KnxNetIpHeader::KnxNetIpHeader()
{
    addFormatter(&headerLength_);
    addFormatter(&protocolVersion_);
    addFormatter(&serviceTypeId_);
    addFormatter(&totalLength_);
}

KnxNetIpHeader::~KnxNetIpHeader() = default;

bool KnxNetIpHeader::isValid() const
{
    const std::vector<std::uint8_t>& accepted = getAcceptedProtocolVersions();
    return headerLength_.get() == DefaultHeaderLength &&
           std::find(accepted.begin(), accepted.end(), protocolVersion_.get()) != accepted.end();
}

void KnxNetIpHeader::setAcceptedProtocolVersions(const std::vector<std::uint8_t>& versions)
{
    acceptedVersions_ = versions;
    ownVersions_ = true;
}

const std::vector<std::uint8_t>& KnxNetIpHeader::getAcceptedProtocolVersions() const
{
    return ownVersions_ ? acceptedVersions_ : defaultVersions();
}

std::uint64_t KnxNetIpHeader::readImpl(const Buffer& buffer)
{
    return readOwnMembersFirst(buffer, headerLength_, protocolVersion_, serviceTypeId_, totalLength_);
}

void KnxNetIpHeader::setDefaults()
{
    headerLength_.set(DefaultHeaderLength);
    protocolVersion_.set(DefaultProtocolVersion);
    totalLength_.set(DefaultHeaderLength);
}

std::uint16_t KnxNetIpHeader::getBodyLength() const
{
    const std::uint16_t total = totalLength_.get();
    const std::uint16_t header = headerLength_.get();
    return total < header ? 0 : static_cast<std::uint16_t>(total - header);
}

std::uint16_t KnxNetIpHeader::getMaxBodyLength() const
{
    return static_cast<std::uint16_t>(0xFFFF - headerLength_.get());
}

void KnxNetIpHeader::setBodyLength(std::uint16_t body)
{
    setBodySize(body);
}

void KnxNetIpHeader::setBodySize(std::uint64_t body)
{
    if (body > getMaxBodyLength())
        throw Poco::RangeException("The body length is to large.");
    totalLength_.set(static_cast<std::uint16_t>(body + headerLength_.get()));
}

} // namespace knx
} // namespace tarvo
