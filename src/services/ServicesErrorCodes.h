#pragma once

namespace tarvo::services {

/// Tests on the error codes of the services exception family (the codes a failed service
/// returns at the C interface).
class ServicesErrorCodes
{
public:
    /// The plain negative response (NegativeResponseException).
    static constexpr int NegativeResponse = 8206;
    /// The negative responses to the KNX return codes 0xF1 to 0xFE.
    static constexpr int FirstReturnCodeResponse = 8353;
    static constexpr int LastReturnCodeResponse = 8366;

    ServicesErrorCodes() = delete;

    /// True when the device answered negatively: 8206, or 8353 to 8366 (a negative KNX return
    /// code). The protected-device, erase-code and channel answers (8224, 8448, 8449) are not
    /// counted, although their classes derive from NegativeResponseException.
    static bool isNegativeResponseError(int code);
};

} // namespace tarvo::services
