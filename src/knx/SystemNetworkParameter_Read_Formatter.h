#pragma once

#include "knx/Formatter.h"
#include "knx/GreedyFormatter.h"
#include "knx/WordFormatter.h"

#include <cstdint>
#include <vector>

namespace tarvo {
namespace knx {

/// System network parameter read, response and write: interface object type, a 12-bit
/// property id above four reserved bits, and a tail with the test info (read), the test
/// info and result (response) or the value (write).
class SystemNetworkParameter_Read_Formatter : public Formatter
{
public:
    SystemNetworkParameter_Read_Formatter();
    ~SystemNetworkParameter_Read_Formatter() override;

    void setObjectType(std::uint16_t type) { objectType_.set(type); }
    std::uint16_t getObjectType() const { return objectType_.get(); }
    /// Keeps the reserved low nibble of the word.
    void setPropertyId(std::uint16_t id);
    std::uint16_t getPropertyId() const { return static_cast<std::uint16_t>(propertyId_.get() >> 4); }
    void setTestInfo(const std::vector<std::uint8_t>& info) { testInfo_.setBuffer(info); }
    const std::vector<std::uint8_t>& getTestInfo() const { return testInfo_.getBuffer(); }

private:
    WordFormatter objectType_;
    WordFormatter propertyId_;
    GreedyFormatter testInfo_;
};

} // namespace knx
} // namespace tarvo
