#pragma once

#include "knx/ByteFormatter.h"
#include "knx/Formatter.h"

#include <cstdint>

namespace tarvo {
namespace knx {

/// Restart of type 1 (master reset): erase code and channel number.
class RestartType1_Formatter : public Formatter
{
public:
    RestartType1_Formatter();
    ~RestartType1_Formatter() override;

    void setEraseCode(std::uint8_t code) { eraseCode_.set(code); }
    std::uint8_t getEraseCode() const { return eraseCode_.get(); }
    void setChannelNumber(std::uint8_t channel) { channelNumber_.set(channel); }
    std::uint8_t getChannelNumber() const { return channelNumber_.get(); }

private:
    ByteFormatter eraseCode_;
    ByteFormatter channelNumber_;
};

} // namespace knx
} // namespace tarvo
