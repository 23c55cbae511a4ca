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

/// A CRI of one fixed connection type with no fields of its own.
template <std::uint8_t Type>
class ConnectionTypeCRI : public AbstractCRI
{
public:
    static constexpr std::uint8_t ConnectionType = Type;

    ConnectionTypeCRI() : AbstractCRI(Type, true) {}
};

} // namespace knx
} // namespace tarvo
