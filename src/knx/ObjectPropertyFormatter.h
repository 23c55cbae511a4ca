#pragma once

#include "knx/ByteFormatter.h"
#include "knx/Formatter.h"

#include <cstdint>

namespace tarvo {
namespace knx {

/// The head of every property and function-property payload: object index, property id.
class ObjectPropertyFormatter : public Formatter
{
public:
    ObjectPropertyFormatter();
    ~ObjectPropertyFormatter() override;

    void setObjectIndex(std::uint8_t index) { objectIndex_.set(index); }
    std::uint8_t getObjectIndex() const { return objectIndex_.get(); }
    void setPropertyId(std::uint8_t id) { propertyId_.set(id); }
    std::uint8_t getPropertyId() const { return propertyId_.get(); }

private:
    ByteFormatter objectIndex_;
    ByteFormatter propertyId_;
};

} // namespace knx
} // namespace tarvo
