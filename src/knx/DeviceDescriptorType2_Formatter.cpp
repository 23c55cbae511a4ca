/*
 * Lays out the descriptor as a fixed run of fields and packs two values into each channel word.
 * The count and code setters read the current word, replace one part and store the rebuilt whole.
 */
#include "knx/DeviceDescriptorType2_Formatter.h"

namespace tarvo {
namespace knx {

namespace {

constexpr unsigned int kCountShift = 13;
constexpr unsigned int kCodeMask = 0x1FFF;

} // namespace

DeviceDescriptorType2_Formatter::DeviceDescriptorType2_Formatter()
{
    addFormatter(&manufacturer_);
    addFormatter(&applicationId_);
    addFormatter(&applicationVersion_);
    addFormatter(&managementProfile_);
    for (WordFormatter& channel : channels_)
        addFormatter(&channel);
}

DeviceDescriptorType2_Formatter::~DeviceDescriptorType2_Formatter() = default;

void DeviceDescriptorType2_Formatter::setManagementProfile(std::uint8_t profile)
{
    // Only the low four bits of profile survive: 4 is stored as 0x40, and 0x14 gives 0x40 too.
    managementProfile_.set(static_cast<std::uint8_t>(profile << 4));
}

std::uint8_t DeviceDescriptorType2_Formatter::getManagementProfile() const
{
    return static_cast<std::uint8_t>(managementProfile_.get() >> 4);
}

std::uint16_t DeviceDescriptorType2_Formatter::buildChannelInfo(std::uint8_t count, std::uint16_t code)
{
    if (count == 0)
        return 0;
    // Count 3 with code 5 gives 2 << 13 | 5 = 0x4005. Counts wrap after 8, so 9 is stored like 1.
    return static_cast<std::uint16_t>(((count - 1u) % 8u) << kCountShift | (code & kCodeMask));
}

std::uint8_t DeviceDescriptorType2_Formatter::extractChannelCount(std::uint16_t info)
{
    return info == 0 ? 0 : static_cast<std::uint8_t>((info >> kCountShift) + 1);
}

std::uint16_t DeviceDescriptorType2_Formatter::extractChannelCode(std::uint16_t info)
{
    return static_cast<std::uint16_t>(info & kCodeMask);
}

void DeviceDescriptorType2_Formatter::setChannelCount(std::size_t channel, std::uint8_t count)
{
    setChannelInfo(channel, buildChannelInfo(count, getChannelCode(channel)));
}

void DeviceDescriptorType2_Formatter::setChannelCode(std::size_t channel, std::uint16_t code)
{
    // On an empty entry the count reads as 0, so the word stays 0 and the code is dropped.
    setChannelInfo(channel, buildChannelInfo(getChannelCount(channel), code));
}

} // namespace knx
} // namespace tarvo
