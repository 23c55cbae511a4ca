#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

/// The converter channels that a decoded ADC frame names beside its channel number.
inline constexpr EnumEntry AdcChannels[] = {{"0", "0"}, {"1 (Bus-Voltage)", "1"}, {"2", "2"}, {"3", "3"},
                                            {"4 (PEI-Type)", "4"}, {"5", "5"}, {"6", "6"}, {"7", "7"}};
inline constexpr EnumMeta AdcChannelMeta{AdcChannels, 8};

/// Fields of the ADC read and response: the channel shares octet 1 with the short APCI.
template <class Derived>
class AdcFrame : public FrameView<Derived>
{
public:
    static constexpr FieldSpec ChannelNr = withEnum(bits("channel_nr", 1, 5, 6), AdcChannelMeta);
    static constexpr FieldSpec ReadCount = u8("read_count", 2);
    static constexpr FieldSpec Sum = u16("sum", 3);
    static constexpr FieldSpec ReadFields[] = {ChannelNr, ReadCount};
    static constexpr FieldSpec ResponseFields[] = {ChannelNr, ReadCount, Sum};

    using FrameView<Derived>::FrameView;

    std::uint8_t getChannelNr() const { return this->template readField<ChannelNr>(); }
    void setChannelNr(std::uint8_t channel) { this->template writeField<ChannelNr>(channel); }
    std::uint8_t getReadCount() const { return this->template readField<ReadCount>(); }
    void setReadCount(std::uint8_t count) { this->template writeField<ReadCount>(count); }
};

} // namespace tarvo::frame::knx
