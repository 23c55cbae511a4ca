#pragma once

#include "connector/Packet.h"

namespace tarvo::connector {

/// A packet without bytes that carries a text tag into packet traces.
class TagPacket : public Packet
{
public:
    TagPacket(const std::string& tag, int level);

    const std::string& getTag() const;
    int getLevel() const;

protected:
    void decodeImpl(utility::PropertyCollection& collection) const override;

private:
    std::string tag_;
    int level_;
};

} // namespace tarvo::connector
