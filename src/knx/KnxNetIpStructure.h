#pragma once

#include "knx/ByteFormatter.h"
#include "knx/Formatter.h"

#include <cstdint>

namespace tarvo {
namespace knx {

/// A KNXnet/IP structure that opens with its own length octet and a type octet (the CRIs and
/// CRDs of a connect exchange). It is valid when the length octet equals its size and, when
/// its type is fixed, the type octet holds that type.
class KnxNetIpStructure : public Formatter
{
public:
    ~KnxNetIpStructure() override;

    bool isValid() const override;
    /// Length octet := size, type octet := the structure's type.
    void setDefaults() override;

    void setConnectionType(std::uint8_t type) { type_.set(type); }
    std::uint8_t getConnectionType() const { return type_.get(); }

protected:
    /// With checkType false any type octet is accepted (the generic CRI).
    KnxNetIpStructure(std::uint8_t type, bool checkType);

    std::uint8_t getStructureLength() const { return length_.get(); }
    /// Length octet := size, cut to eight bits.
    void updateStructureLength() { length_.set(static_cast<std::uint8_t>(size())); }

private:
    ByteFormatter length_;
    ByteFormatter type_;
    std::uint8_t structureType_;
    bool checkType_;
};

} // namespace knx
} // namespace tarvo
