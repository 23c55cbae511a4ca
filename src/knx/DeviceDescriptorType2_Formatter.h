#pragma once

#include "knx/ByteFormatter.h"
#include "knx/Formatter.h"
#include "knx/WordFormatter.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarvo {
namespace knx {

/// Device descriptor type 2: manufacturer, application id and version, management profile
/// and four channel info words. A channel info word holds the channel count minus one in
/// bits 15..13 and the channel code in bits 12..0; 0 marks an empty entry.
class DeviceDescriptorType2_Formatter : public Formatter
{
public:
    static constexpr std::size_t ChannelInfoCount = 4;

    DeviceDescriptorType2_Formatter();
    ~DeviceDescriptorType2_Formatter() override;

    void setManufacturer(std::uint16_t manufacturer) { manufacturer_.set(manufacturer); }
    std::uint16_t getManufacturer() const { return manufacturer_.get(); }
    void setApplicationId(std::uint16_t id) { applicationId_.set(id); }
    std::uint16_t getApplicationId() const { return applicationId_.get(); }
    void setApplicationVersion(std::uint8_t version) { applicationVersion_.set(version); }
    std::uint8_t getApplicationVersion() const { return applicationVersion_.get(); }

    /// The profile sits in the high nibble of its byte; the low nibble is written as 0.
    void setManagementProfile(std::uint8_t profile);
    std::uint8_t getManagementProfile() const;
    bool isDmaProfile() const { return getManagementProfile() == 0; }
    bool isLinkManagementProfile() const { return getManagementProfile() == 4; }
    bool isFecProfile() const { return getManagementProfile() == 8; }

    /// 0 for a count of 0 (the code is not kept); else ((count - 1) mod 8) << 13 | code mod 8192.
    static std::uint16_t buildChannelInfo(std::uint8_t count, std::uint16_t code);
    /// 0 for an empty entry, else 1 to 8.
    static std::uint8_t extractChannelCount(std::uint16_t info);
    static std::uint16_t extractChannelCode(std::uint16_t info);

    // Channel info by position (0 is A).
    void setChannelInfo(std::size_t channel, std::uint16_t info) { channels_.at(channel).set(info); }
    std::uint16_t getChannelInfo(std::size_t channel) const { return channels_.at(channel).get(); }
    void setChannelCount(std::size_t channel, std::uint8_t count);
    std::uint8_t getChannelCount(std::size_t channel) const { return extractChannelCount(getChannelInfo(channel)); }
    void setChannelCode(std::size_t channel, std::uint16_t code);
    std::uint16_t getChannelCode(std::size_t channel) const { return extractChannelCode(getChannelInfo(channel)); }

#define TARVO_KNX_CHANNEL_INFO_ACCESSORS(Letter, Index)                                         \
    void setChannelInfo##Letter(std::uint16_t info) { setChannelInfo(Index, info); }            \
    std::uint16_t getChannelInfo##Letter() const { return getChannelInfo(Index); }              \
    void setChannelCount##Letter(std::uint8_t count) { setChannelCount(Index, count); }         \
    std::uint8_t getChannelCount##Letter() const { return getChannelCount(Index); }             \
    void setChannelCode##Letter(std::uint16_t code) { setChannelCode(Index, code); }            \
    std::uint16_t getChannelCode##Letter() const { return getChannelCode(Index); }

    TARVO_KNX_CHANNEL_INFO_ACCESSORS(A, 0)
    TARVO_KNX_CHANNEL_INFO_ACCESSORS(B, 1)
    TARVO_KNX_CHANNEL_INFO_ACCESSORS(C, 2)
    TARVO_KNX_CHANNEL_INFO_ACCESSORS(D, 3)
#undef TARVO_KNX_CHANNEL_INFO_ACCESSORS

private:
    WordFormatter manufacturer_;
    WordFormatter applicationId_;
    ByteFormatter applicationVersion_;
    ByteFormatter managementProfile_;
    std::array<WordFormatter, ChannelInfoCount> channels_;
};

} // namespace knx
} // namespace tarvo
