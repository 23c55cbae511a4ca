#pragma once

#include <cstdint>
#include <string>

namespace tarvo {
namespace knx {

// KNX status and kind codes. Each enumeration has the width of its code, so a wider value
// converted to it is cut to that width before the lookup (0x1F1 reads as 0xF1).

/// Return code of a KNX management response; 0x60 to 0xFF are negative.
enum class ReturnCode : std::uint8_t
{
};
/// Error code of a restart response of type 1.
enum class RestartType1_ErrorCode : std::uint8_t
{
};
/// Interface feature id of a KNX interface.
enum class InterfaceFeatures : std::uint8_t
{
};
/// Host protocol of a KNXnet/IP address block.
enum class HostProtocol : std::uint8_t
{
};
/// KNXnet/IP service type.
enum class ServiceType : std::uint16_t
{
};
/// Description type code of a KNXnet/IP description information block (DIB).
enum class DescriptionTypeCode : std::uint8_t
{
    DeviceInfo = 1,
    SupportedServiceFamilies = 2,
    SecuredServiceFamilies = 6,
    TunnellingInfo = 7,
    ExtendedDeviceInfo = 8,
};
/// Type of a KNXnet/IP search request parameter (SRP), without the mandatory flag in bit 7.
enum class SearchRequestParameterType : std::uint8_t
{
    RequestDibs = 4,
};

std::string getDescription(ReturnCode code);
std::string getShortDescription(ReturnCode code);
bool isNegativeReturnCode(ReturnCode code);

std::string getDescription(RestartType1_ErrorCode code);
std::string getShortDescription(RestartType1_ErrorCode code);

std::string getDescription(InterfaceFeatures feature);
std::string getDescription(HostProtocol protocol);
std::string getDescription(ServiceType type);

} // namespace knx
} // namespace tarvo
