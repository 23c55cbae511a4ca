#pragma once

#include "knx/BaseTelegramFormatter.h"
#include "knx/ByteFormatter.h"
#include "knx/WordFormatter.h"

#include <cstdint>

namespace tarvo {
namespace knx {
namespace cemi {

/// The common head of the cEMI function-property messages: code, interface object type,
/// object instance, property id.
class M_FuncProp : public BaseTelegramFormatter
{
public:
    M_FuncProp();
    ~M_FuncProp() override;

    void setObjectType(std::uint16_t type) { objectType_.set(type); }
    std::uint16_t getObjectType() const { return objectType_.get(); }
    void setObjectInstance(std::uint8_t instance) { objectInstance_.set(instance); }
    std::uint8_t getObjectInstance() const { return objectInstance_.get(); }
    void setPropertyId(std::uint8_t id) { propertyId_.set(id); }
    std::uint8_t getPropertyId() const { return propertyId_.get(); }

private:
    WordFormatter objectType_;
    ByteFormatter objectInstance_;
    ByteFormatter propertyId_;
};

} // namespace cemi
} // namespace knx
} // namespace tarvo
