#pragma once

#include <cstdint>

namespace tarvo {
namespace knx {

/// KNXnet/IP service family identifiers.
enum class ServiceFamilyID : std::uint8_t
{
    Core = 2,
    DeviceManagement = 3,
    Tunnelling = 4,
    Routing = 5,
    Security = 9,
};

/// One entry of a supported-service-families DIB: family identifier and version.
class ServiceFamily
{
public:
    ServiceFamily() = default;
    ServiceFamily(std::uint8_t id, std::uint8_t version) : id_(id), version_(version) {}

    void setId(std::uint8_t id) { id_ = id; }
    std::uint8_t getId() const { return id_; }
    void setVersion(std::uint8_t version) { version_ = version; }
    std::uint8_t getVersion() const { return version_; }

    bool operator==(const ServiceFamily& other) const { return id_ == other.id_ && version_ == other.version_; }
    bool operator!=(const ServiceFamily& other) const { return !(*this == other); }

private:
    std::uint8_t id_ = 0;
    std::uint8_t version_ = 0;
};

} // namespace knx
} // namespace tarvo
