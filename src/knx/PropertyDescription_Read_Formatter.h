#pragma once

#include "knx/ObjectPropertyFormatter.h"

namespace tarvo {
namespace knx {

/// Property description read: object index, property id, property index.
class PropertyDescription_Read_Formatter : public ObjectPropertyFormatter
{
public:
    PropertyDescription_Read_Formatter();
    ~PropertyDescription_Read_Formatter() override;

    void setPropertyIndex(std::uint8_t index) { propertyIndex_.set(index); }
    std::uint8_t getPropertyIndex() const { return propertyIndex_.get(); }

private:
    ByteFormatter propertyIndex_;
};

} // namespace knx
} // namespace tarvo
