#pragma once

#include "knx/KnxNetIpStructure.h"

namespace tarvo {
namespace knx {

/// Connection response data: what the server granted in a positive connect response.
class AbstractCRD : public KnxNetIpStructure
{
public:
    ~AbstractCRD() override;

    std::uint8_t getCrdLength() const { return getStructureLength(); }
    void updateCrdLength() { updateStructureLength(); }

protected:
    explicit AbstractCRD(std::uint8_t connectionType) : KnxNetIpStructure(connectionType, true) {}
};

} // namespace knx
} // namespace tarvo
