#pragma once

#include "knx/AbstractFormatter.h"
#include "knx/ServiceFamily.h"

#include <cstdint>
#include <vector>

namespace tarvo {
namespace knx {

/// The supported-service-families DIB: length and type octets, then one identifier/version
/// pair per family. Its size follows the list; the length octet is brought up to date by
/// prepareWrite() and setDefaults(), not by changing the list.
class SupportedServicesDIB : public AbstractFormatter
{
public:
    static constexpr std::uint8_t SupportedServicesType = 2;

    SupportedServicesDIB();
    ~SupportedServicesDIB() override;

    std::uint64_t size() const override;
    /// Type code 2 and a length octet equal to size().
    bool isValid() const override;
    /// No families, length 2, type 2.
    void setDefaults() override;

    std::uint8_t getDibLength() const { return length_; }
    std::uint8_t getDescriptionType() const { return type_; }
    void setSupportedServiceFamilies(const std::vector<ServiceFamily>& families) { families_ = families; }
    const std::vector<ServiceFamily>& getSupportedServiceFamilies() const { return families_; }
    void addSupportedServiceFamily(const ServiceFamily& family) { families_.push_back(family); }
    void addSupportedServiceFamily(std::uint8_t id, std::uint8_t version) { families_.emplace_back(id, version); }

protected:
    void prepareWrite() override;
    /// Reads the length octet L and the type octet, then (L - 2) / 2 families (none when L is
    /// below 4); octets after them are left for the next formatter.
    std::uint64_t readImpl(const Buffer& buffer) override;
    std::uint64_t writeImpl(Buffer& buffer) override;

private:
    std::uint8_t length_ = 2;
    std::uint8_t type_ = SupportedServicesType;
    std::vector<ServiceFamily> families_;
};

} // namespace knx
} // namespace tarvo
