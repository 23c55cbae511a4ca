#pragma once

#include "frame/Buffer.h"
#include "utility/PropertyCollection.h"

#include <cstdint>

namespace tarvo::frame::knx {

/// An additional-information part rendered with the system-broadcast flag of the frame that
/// carries it, in the shape joinNestedPart renders: a Buffer whose property form is the part's
/// flag form. Where `meta` is given, it receives the metadata that the part wrote (which the
/// join does not carry over). It keeps a copy of the part, a view where the part is one.
template <class Part>
class FlaggedPart final : public Buffer
{
public:
    FlaggedPart(const Part& part, std::uint8_t systemBroadcast, utility::PropertyCollection::Map* meta = nullptr)
        : _part(part)
        , _systemBroadcast(systemBroadcast)
        , _meta(meta)
    {
    }

    void toPropertyCollection(utility::PropertyCollection& collection) const override
    {
        _part.toPropertyCollection(collection, _systemBroadcast);
        if (_meta != nullptr)
            *_meta = collection.getMetaMap();
    }

private:
    Part _part;
    std::uint8_t _systemBroadcast;
    utility::PropertyCollection::Map* _meta;
};

} // namespace tarvo::frame::knx
