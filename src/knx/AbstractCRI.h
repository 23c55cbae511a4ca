#pragma once

#include "knx/KnxNetIpStructure.h"

namespace tarvo {
namespace knx {

/// Connection request information: what kind of connection a connect request asks for.
class AbstractCRI : public KnxNetIpStructure
{
public:
    ~AbstractCRI() override;

    std::uint8_t getCriLength() const { return getStructureLength(); }
    void updateCriLength() { updateStructureLength(); }

protected:
    AbstractCRI(std::uint8_t connectionType, bool checkType) : KnxNetIpStructure(connectionType, checkType) {}
};

} // namespace knx
} // namespace tarvo
