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

/// A CRD of one fixed connection type with no fields of its own.
template <std::uint8_t Type>
class ConnectionTypeCRD : public AbstractCRD
{
public:
    static constexpr std::uint8_t ConnectionType = Type;

    ConnectionTypeCRD() : AbstractCRD(Type) {}
};

} // namespace knx
} // namespace tarvo
