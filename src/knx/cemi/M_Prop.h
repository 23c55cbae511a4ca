#pragma once

#include "knx/BaseTelegramFormatter.h"
#include "knx/cemi/PropertyFormatter.h"

#include <cstdint>
#include <string>

namespace tarvo {
namespace knx {
namespace cemi {

/// The cEMI property message (M_PropRead.req/.con, M_PropWrite.req/.con): code, property
/// header, then the data as payload (appended by the telegram template). A confirmation that
/// reports an error has no elements and carries the error code as its first data octet.
class M_Prop : public BaseTelegramFormatter
{
public:
    M_Prop();
    ~M_Prop() override;

    void setObjectType(std::uint16_t type) { header_.setValue(PropertyFormatter::ObjectType, type); }
    std::uint16_t getObjectType() const { return static_cast<std::uint16_t>(header_.getValue(PropertyFormatter::ObjectType)); }
    void setObjectInstance(std::uint8_t instance) { header_.setValue(PropertyFormatter::ObjectInstance, instance); }
    std::uint8_t getObjectInstance() const { return static_cast<std::uint8_t>(header_.getValue(PropertyFormatter::ObjectInstance)); }
    void setPropertyId(std::uint8_t id) { header_.setValue(PropertyFormatter::PropertyId, id); }
    std::uint8_t getPropertyId() const { return static_cast<std::uint8_t>(header_.getValue(PropertyFormatter::PropertyId)); }
    /// Written as its low four bits.
    void setNumberOfElements(std::uint8_t count) { header_.setValue(PropertyFormatter::NumberOfElements, count); }
    std::uint8_t getNumberOfElements() const { return static_cast<std::uint8_t>(header_.getValue(PropertyFormatter::NumberOfElements)); }
    /// Written as its low twelve bits.
    void setStartIndex(std::uint16_t index) { header_.setValue(PropertyFormatter::StartIndex, index); }
    std::uint16_t getStartIndex() const { return static_cast<std::uint16_t>(header_.getValue(PropertyFormatter::StartIndex)); }

    /// 0 without elements, otherwise the data size divided by the number of elements.
    std::size_t getElementLength() const;
    /// A confirmation without elements reports an error.
    bool isNegativeResponse() const { return getNumberOfElements() == 0; }
    /// The first data octet of a negative response. Fails with Poco::Exception "Frame is not a
    /// negative response" or "Invalid Data Buffer" (no data).
    std::uint8_t getErrorCode() const;
    std::string getErrorString() const;

private:
    PropertyFormatter header_;
};

} // namespace cemi
} // namespace knx
} // namespace tarvo
