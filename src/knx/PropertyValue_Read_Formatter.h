#pragma once

#include "knx/ObjectPropertyFormatter.h"
#include "knx/PropertyValue_Read_Tuple_Formatter.h"

namespace tarvo {
namespace knx {

/// Property value read: object index, property id, element count (4 bits) and start index
/// (12 bits). The accessors store what they are given; only the low bits go on the wire.
class PropertyValue_Read_Formatter : public ObjectPropertyFormatter
{
public:
    PropertyValue_Read_Formatter();
    ~PropertyValue_Read_Formatter() override;

    void setNumberOfElements(std::uint8_t count);
    std::uint8_t getNumberOfElements() const;
    void setStartIndex(std::uint16_t index);
    std::uint16_t getStartIndex() const;

private:
    PropertyValue_Read_Tuple_Formatter tuple_;
};

} // namespace knx
} // namespace tarvo
