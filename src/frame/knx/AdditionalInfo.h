#pragma once

#include "frame/AbstractProtocolFrame.h"

#include <cstdint>

namespace tarvo::frame::knx {

/// The additional information of a cEMI message: GenericAdditionalInfo blocks laid end to end,
/// without the length octet, which the carrying message keeps. Any sequence is valid; decoding
/// stops at the first block that does not fit, and ignores what remains.
class AdditionalInfo final : public AbstractProtocolFrame
{
public:
    /// Empty, with room for 256 octets.
    AdditionalInfo();
    AdditionalInfo(std::uint8_t* data, std::size_t size, Mode mode);
    AdditionalInfo(const AdditionalInfo& other) = default;
    AdditionalInfo& operator=(const AdditionalInfo& other) = default;
    ~AdditionalInfo() override;

    bool isValid() const override;

    /// Every block under "<n>_info." (its description "<n+1>. Info" in the metadata of "<n>_info"),
    /// then "#_info", the number of blocks, when there is one; systemBroadcast goes to each block.
    void toPropertyCollection(utility::PropertyCollection& collection, std::uint8_t systemBroadcast) const;
    void toPropertyCollection(utility::PropertyCollection& collection) const override;
};

} // namespace tarvo::frame::knx
