#pragma once

#include "knx/WordFormatter.h"

#include <cstdint>

namespace tarvo {
namespace knx {

/// Device descriptor type 0: the mask version.
class DeviceDescriptorType0_Formatter : public WordFormatter
{
public:
    void setMaskVersion(std::uint16_t version) { set(version); }
    std::uint16_t getMaskVersion() const { return get(); }
};

} // namespace knx
} // namespace tarvo
