/*
 * Adds a tag text and its level to the properties a packet decodes to, so that a trace can show a
 * line of text among real packets.
 */
#include "connector/TagPacket.h"

namespace tarvo::connector {

TagPacket::TagPacket(const std::string& tag, int level) : tag_(tag), level_(level)
{
}

const std::string& TagPacket::getTag() const
{
    return tag_;
}

int TagPacket::getLevel() const
{
    return level_;
}

void TagPacket::decodeImpl(utility::PropertyCollection& collection) const
{
    // The base runs first, so its values are set before the ones below.
    Packet::decodeImpl(collection);
    collection.setProperty("frame.name", std::string("Comment"));
    collection.setProperty(Protocol, std::string("tag"));
    collection.setProperty("qcl.telegram", tag_);
    collection.setProperty("level", level_);
}

} // namespace tarvo::connector
