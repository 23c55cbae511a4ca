#pragma once

#include "frame/knxnetip/DIB.h"
#include "frame/knxnetip/DibEntries.h"
#include "frame/knxnetip/ServiceFamily.h"

#include <vector>

namespace tarvo::frame::knxnetip {

/// The supported-service-families DIB (description type 2): one 2-octet ServiceFamily entry
/// per family up to the structure length. Its decoded form and defaults are the DIB's.
class SupportedServicesDIB : public DIB
{
public:
    /// What the 8-bit structure length can carry: 2 + 2 x 126 = 254 octets.
    static constexpr std::size_t MaxFamilies = 126;

    /// Structure length 2, description type code 2.
    SupportedServicesDIB();
    /// size zero octets with room for capacity, structure length 2; the type code stays 0.
    SupportedServicesDIB(std::size_t size, std::size_t capacity);
    /// BufferTooSmallException below 2 octets.
    SupportedServicesDIB(std::uint8_t* data, std::size_t length, Buffer::Mode mode);

    /// Copies (structure length - 2) octets of data behind the head.
    void setSupportedServiceFamiliesData(const Buffer& data) { setDescriptionData(data); }
    /// A view of the (structure length - 2) octets behind the head.
    Buffer getSupportedServiceFamiliesData() const { return getDescriptionData(); }

    /// Structure length 2 + 2 x the number of families, then their octets in order; the DIB
    /// grows as needed and never shrinks. Poco::RangeException, before any write, for more
    /// than 126 families.
    void setSupportedServiceFamilies(const std::vector<ServiceFamily>& families);
    /// The entries of the data, each a view of this DIB's octets (valid while the DIB lives and
    /// is not grown); a trailing odd octet is left out.
    const std::vector<ServiceFamily>& getSupportedServiceFamilies() const
    {
        return _families.split(getSupportedServiceFamiliesData());
    }

protected:
    /// Structure length 2 and the given description type code.
    void initDefaults(std::uint8_t descriptionTypeCode);

private:
    mutable DibEntries<ServiceFamily> _families;
};

} // namespace tarvo::frame::knxnetip
