#pragma once

#include <cstdint>

/// The utilities of the C interface that need no access port.
class VanticUtils
{
public:
    VanticUtils() = delete;

    /// Converts an EMI1 telegram into its cEMI form, the EMI1 codes that depend on the layer
    /// taken as the link layer's. cemiLength: in the capacity of cemi, out the octets written.
    /// Throws before anything is converted for a null or empty EMI1 telegram, a null cEMI
    /// buffer or length and a capacity of 0 (the facade's telegram guard, checkTelegramPointer,
    /// on both buffers), and afterwards for a result longer than the capacity (logged on
    /// "tarvo.vantic.utils"); cemi and cemiLength are then unchanged.
    static void emi1ToCemi(const std::uint8_t* emi1, std::uint32_t length, std::uint8_t* cemi,
                           std::uint32_t* cemiLength);
};
