#pragma once

#include "tarvo_export.h"
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::frame::vexo {

/// Names, display names and value texts of the Vexo server items (ids 1 to 57).
class TARVO_EXPORT VexoServerItem
{
public:
    VexoServerItem() = delete;

    /// The item's name ("HardwareType"), "<unknown>" for any other id.
    static std::string getDescription(unsigned int id);
    /// The item's display name ("Hardware Type"), "<unknown>" for any other id.
    static std::string getFormattedDescription(unsigned int id);
    /// The item's value octets as display text by the item's kind; a value that does not fit its
    /// kind, and every id outside the table, shows as hexadecimal. The client key (54) never
    /// shows: its text is empty. Never throws.
    static std::string getInterpretedValue(unsigned int id, const std::vector<std::uint8_t>& value);
    /// True for the items a client may write.
    static bool isEditable(unsigned int id);
};

} // namespace tarvo::frame::vexo
