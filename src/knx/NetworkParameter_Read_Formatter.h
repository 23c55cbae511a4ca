#pragma once

#include "knx/ByteFormatter.h"
#include "knx/Formatter.h"
#include "knx/GreedyFormatter.h"
#include "knx/WordFormatter.h"

#include <cstdint>
#include <vector>

namespace tarvo {
namespace knx {

/// Network parameter read (and write): interface object type, property id, and a tail that
/// holds the test info (read) or the value (write).
class NetworkParameter_Read_Formatter : public Formatter
{
public:
    NetworkParameter_Read_Formatter();
    ~NetworkParameter_Read_Formatter() override;

    void setObjectType(std::uint16_t type) { objectType_.set(type); }
    std::uint16_t getObjectType() const { return objectType_.get(); }
    void setPropertyId(std::uint8_t id) { propertyId_.set(id); }
    std::uint8_t getPropertyId() const { return propertyId_.get(); }
    void setTestInfo(const std::vector<std::uint8_t>& info) { testInfo_.setBuffer(info); }
    const std::vector<std::uint8_t>& getTestInfo() const { return testInfo_.getBuffer(); }

private:
    WordFormatter objectType_;
    ByteFormatter propertyId_;
    GreedyFormatter testInfo_;
};

} // namespace knx
} // namespace tarvo
