#pragma once

#include <string>

namespace tarvo {
namespace knx {

/// Names of KNX property ids: 0 to 50 mean the same in every object, 51 to 200 depend on
/// the object type, above 200 are user properties.
class KnxProperty
{
public:
    KnxProperty() = delete;

    /// An object-independent id; an id above 50 throws Poco::Exception.
    static std::string getDescription(unsigned int pid, const std::string& defaultText);
    /// The id in the given object type; never throws.
    static std::string getDescription(unsigned int objectType, unsigned int pid, const std::string& defaultText);
};

} // namespace knx
} // namespace tarvo
