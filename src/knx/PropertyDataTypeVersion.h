#pragma once

#include <string>

namespace tarvo {
namespace knx {

/// The PDT_VERSION word: magic (bits 15-11), version (10-6), revision (5-0); text "m.v.r".
class PropertyDataTypeVersion
{
public:
    PropertyDataTypeVersion() = delete;

    /// Version and revision are masked to their fields, magic is not.
    static unsigned int build(unsigned int magic, unsigned int version, unsigned int revision);
    static std::string format(unsigned short value);
    /// Throws Poco::Exception "Invalid version format: Expected format x.y.z" unless the text
    /// has three parts; a part that is not a number fails in the number parser.
    static unsigned int parse(const std::string& text);
};

} // namespace knx
} // namespace tarvo
