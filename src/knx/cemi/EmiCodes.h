#pragma once

#include <string>

namespace tarvo {
namespace knx {
namespace cemi {

/// The cEMI message codes: names, validity and the local transport-layer and local
/// device-management groups. Codes are one octet; larger values are never valid or named.
class EmiCodes
{
public:
    EmiCodes() = delete;

    static bool isValid(unsigned int code);
    /// Throws Poco::InvalidArgumentException "Invalid cEMI code" unless isValid(code).
    static void validate(unsigned int code);
    static bool isLocalTransportLayer(unsigned int code);
    static bool isLocalManagement(unsigned int code);
    /// The name of the code, "Unknown" for every other value.
    static std::string getDescription(unsigned int code);
};

} // namespace cemi
} // namespace knx
} // namespace tarvo
