/*
 * Extends the property description read with a packed description, so that one object covers the
 * whole response. The inherited accessors handle the first three bytes and the ones here the last
 * four.
 */
#pragma once

#include "knx/PropertyDescription_Read_Formatter.h"
#include "knx/PropertyDescription_Response_Tuple_Formatter.h"

namespace tarvo {
namespace knx {

/// Property description response: the read's three bytes and the 4-byte description.
class PropertyDescription_Response_Formatter : public PropertyDescription_Read_Formatter
{
public:
    PropertyDescription_Response_Formatter();
    ~PropertyDescription_Response_Formatter() override;

    void setWriteEnabled(bool enabled);
    bool getWriteEnabled() const;
    // The field has six bits, which hold 0 to 63.
    void setType(std::uint8_t type);
    std::uint8_t getType() const;
    // The field has twelve bits, so the largest count is 4095.
    void setMaxNumberOfElements(std::uint16_t count);
    std::uint16_t getMaxNumberOfElements() const;
    // Read and write levels have four bits each, 0 to 15.
    void setReadLevel(std::uint8_t level);
    std::uint8_t getReadLevel() const;
    void setWriteLevel(std::uint8_t level);
    std::uint8_t getWriteLevel() const;

private:
    PropertyDescription_Response_Tuple_Formatter tuple_;
};

} // namespace knx
} // namespace tarvo
