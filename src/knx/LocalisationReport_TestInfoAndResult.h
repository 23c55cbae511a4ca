#pragma once

#include "knx/ByteFormatter.h"
#include "knx/Formatter.h"
#include "knx/WordFormatter.h"

#include <cstdint>

namespace tarvo {
namespace knx {

/// Test info and result of a localisation report: a leading byte and the channel number.
class LocalisationReport_TestInfoAndResult : public Formatter
{
public:
    LocalisationReport_TestInfoAndResult();
    ~LocalisationReport_TestInfoAndResult() override;

    void setChannelNumber(std::uint16_t channel) { channelNumber_.set(channel); }
    std::uint16_t getChannelNumber() const { return channelNumber_.get(); }

private:
    ByteFormatter leading_;
    WordFormatter channelNumber_;
};

} // namespace knx
} // namespace tarvo
