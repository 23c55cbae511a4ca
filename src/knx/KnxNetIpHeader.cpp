/*
 * Builds, checks and measures the header from four fields appended in wire order. The length
 * calculations use the header length octet as it stands, which a read may have changed, not the
 * constant 6. The version list affects isValid() alone, and setBodyLength() leaves the range check
 * to setBodySize().
 */
#include "knx/KnxNetIpHeader.h"

#include "utility/Lasting.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <iterator>

namespace tarvo {
namespace knx {

namespace {

/// The versions a header accepts unless it was given its own. Never destroyed: headers are
/// still checked while ports close at process exit.
constexpr std::uint8_t DefaultVersions[] = {0x10, 0x20};

const std::vector<std::uint8_t>& defaultVersions()
{
    static const auto& versions =
        utility::lastingValue(std::vector<std::uint8_t>(std::begin(DefaultVersions), std::end(DefaultVersions)));
    return versions;
}

} // namespace

KnxNetIpHeader::KnxNetIpHeader()
{
    // readImpl() lists the same four fields in the same order; the two lists have to change
    // together.
    addFormatter(&headerLength_);
    addFormatter(&protocolVersion_);
    addFormatter(&serviceTypeId_);
    addFormatter(&totalLength_);
}

KnxNetIpHeader::~KnxNetIpHeader() = default;

bool KnxNetIpHeader::isValid() const
{
    const std::uint8_t version = protocolVersion_.get();
    const bool accepted =
        ownVersions_ ? std::find(acceptedVersions_.begin(), acceptedVersions_.end(), version) != acceptedVersions_.end()
                     : std::find(std::begin(DefaultVersions), std::end(DefaultVersions), version) !=
                           std::end(DefaultVersions);
    return headerLength_.get() == DefaultHeaderLength && accepted;
}

void KnxNetIpHeader::setAcceptedProtocolVersions(const std::vector<std::uint8_t>& versions)
{
    acceptedVersions_ = versions;
    // Set even for an empty list, which then accepts no version at all instead of restoring the
    // defaults.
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
    // A total of 4 with a header length of 6 gives 0, where the plain subtraction would wrap to
    // 65534 in 16 bits.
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
    // With a header length of 6 the limit is 65529: a body of 20 gives a total of 26, and 65530
    // throws before the field is touched.
    if (body > getMaxBodyLength())
        throw Poco::RangeException("The body length is to large.");
    totalLength_.set(static_cast<std::uint16_t>(body + headerLength_.get()));
}

} // namespace knx
} // namespace tarvo
