/*
 * Splits a run of additional information blocks and writes each one into a property collection.
 * Nothing lists where the blocks start: the length in each block leads to the next, so the walk
 * has to go from the front. Blocks are found through views on this buffer's own octets, one at a
 * time.
 */
#include "frame/knx/AdditionalInfo.h"

#include "frame/NestedPart.h"
#include "frame/knx/FlaggedPart.h"
#include "frame/knx/GenericAdditionalInfo.h"
#include "utility/Lasting.h"
#include "utility/PropertyCollection.h"
#include "utility/PropertyMeta.h"

#include <fmt/format.h>

namespace tarvo::frame::knx {

namespace {

const std::string& KeyName = utility::lastingText("frame.name");
const std::string& KeyProtocol = utility::lastingText("frame.protocol");
const std::string& KeyCount = utility::lastingText("#_info");

/// A view of the octets from offset on, only read.
GenericAdditionalInfo blockAt(const Buffer& blocks, std::size_t offset)
{
    // The walk in toPropertyCollection ends here when the blocks fill the buffer exactly: it
    // relies on this empty view being invalid.
    if (offset >= blocks.getSize())
        return GenericAdditionalInfo(nullptr, 0, Buffer::Reference);
    // The constructor takes a writable pointer, hence the cast. The view borrows the octets, so it
    // must not outlive the buffer.
    return GenericAdditionalInfo(const_cast<std::uint8_t*>(blocks.getPointer()) + offset, blocks.getSize() - offset,
                                 Buffer::Reference);
}

} // namespace

AdditionalInfo::AdditionalInfo()
    : AbstractProtocolFrame(0, GenericAdditionalInfo::MaxInfoLength + 1)
{
}

AdditionalInfo::AdditionalInfo(std::uint8_t* data, std::size_t size, Mode mode)
    : AbstractProtocolFrame(data, size, mode)
{
}

AdditionalInfo::~AdditionalInfo() = default;

bool AdditionalInfo::isValid() const
{
    return true;
}

void AdditionalInfo::toPropertyCollection(utility::PropertyCollection& collection, std::uint8_t systemBroadcast) const
{
    Buffer::toPropertyCollection(collection);
    collection.setProperty(KeyName, std::string("AdditionalInfo"));
    collection.setProperty(KeyProtocol, std::string("knx"));
    std::size_t offset = 0;
    std::uint32_t count = 0;
    for (GenericAdditionalInfo block = blockAt(*this, 0); block.isValid(); block = blockAt(*this, offset))
    {
        // Until now the view ran to the end of the buffer. Cut to its own octets, it decodes
        // without its neighbours, and its size becomes the step to the next block.
        block.setSize(GenericAdditionalInfo::InfoOctet + block.getLength());
        const std::string key = fmt::format("{}_info", count);
        utility::PropertyMeta::setDescription(collection, key, fmt::format("{}. Info", count + 1));
        joinNestedPart(collection, key, FlaggedPart<GenericAdditionalInfo>(block, systemBroadcast));
        offset += block.getSize();
        ++count;
    }
    if (count > 0)
        collection.setProperty(KeyCount, count);
}

void AdditionalInfo::toPropertyCollection(utility::PropertyCollection& collection) const
{
    toPropertyCollection(collection, GenericAdditionalInfo::UnknownBroadcast);
}

} // namespace tarvo::frame::knx
