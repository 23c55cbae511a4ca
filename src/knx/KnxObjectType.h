#pragma once

#include <string>

namespace tarvo {
namespace knx {

/// Names of KNX interface object types; every type above 5000 is a user object.
class KnxObjectType
{
public:
    KnxObjectType() = delete;

    static std::string getDescription(unsigned int objectType, const std::string& defaultText);
    static std::string getShortDescription(unsigned int objectType, const std::string& defaultText);
};

} // namespace knx
} // namespace tarvo
