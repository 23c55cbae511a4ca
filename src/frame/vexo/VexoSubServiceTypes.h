#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::frame::vexo {

/// One sub service of the Vexo protocol: a response carries its request's code with bit 7 set,
/// indications are 0xC1 and 0xC2.
struct VexoSubServiceType
{
    unsigned int code;
    const char* name;
    /// The exact octet count of a valid frame, the 6-octet head included; 0 for 6 or more.
    std::size_t size;
};

/// The table's row of a code; nullptr for a code outside the table (above 0xFF included).
const VexoSubServiceType* findVexoSubServiceType(unsigned int code);

/// True for the 28 sub-service codes of the table.
bool isValidSubServiceType(unsigned short code);

/// The sub service's name ("GetDatapointValue.res"), "Unknown Vexo Service" for other codes.
std::string getVexoSubServiceTypeDescription(std::uint8_t code);

/// The 28 codes in ascending order.
std::vector<std::uint8_t> getVexoSubServiceTypes();

} // namespace tarvo::frame::vexo
