#pragma once

#include "frame/AbstractProtocolFrame.h"
#include "frame/StructureWalk.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tarvo::frame::knxnetip {

/// Base of the KNXnet/IP bodies that are a sequence of structures, each led by its structure
/// length. A structure's offset is the sum of the length octets before it, read afresh at every
/// access through the checked walk. Getters of one structure hand out a view of the body's
/// octets (writes through it change the body; the body must outlive it); lists are copies.
/// The body checks no minimum size: the structures check theirs when a getter makes them.
class StructuredBody : public AbstractProtocolFrame
{
public:
    /// An empty body.
    StructuredBody();
    /// size zero octets.
    explicit StructuredBody(std::size_t size);
    /// The caller's octets copied or viewed, any length.
    StructuredBody(std::uint8_t* data, std::size_t length, Buffer::Mode mode);
    /// The buffer's copy rule: an owning frame is copied, a view gives another view.
    explicit StructuredBody(const AbstractProtocolFrame& other);
    ~StructuredBody() override;

    /// Copies the whole structure to offset, growing the body when it reaches past the end;
    /// never shrinks it. OutOfBoundsException for an offset past the end.
    void setStructure(std::size_t offset, const Buffer& structure) { setBuffer(offset, structure); }

protected:
    /// The offset of the structure that follows `index` structures from the start.
    std::size_t structureOffset(std::size_t index) const { return StructureWalk::skip(*this, 0, index); }

    /// The structure at offset as a view of type S (S checks its minimum size).
    template <class S>
    S viewAt(std::size_t offset) const
    {
        return structureAt<S>(offset, Buffer::Reference);
    }
    /// The structure at offset as an owning copy of type S.
    template <class S>
    S copyAt(std::size_t offset) const
    {
        return structureAt<S>(offset, Buffer::Copy);
    }

    /// Copies of every structure from offset to the end, as type S.
    template <class S>
    std::vector<S> copiesFrom(std::size_t offset) const
    {
        std::vector<S> structures;
        StructureWalk::forEach(*this, offset, S::Descriptor.minSize, [&structures](Buffer structure) {
            structures.emplace_back(structure.getPointer(), structure.getSize(), Buffer::Copy);
        });
        return structures;
    }

    /// The first structure from offset whose octet 1 (its type code) is code, after the whole
    /// list has been walked; empty when there is none.
    template <class S>
    std::optional<S> firstOfType(std::size_t offset, std::uint8_t code) const
    {
        for (S& structure : copiesFrom<S>(offset))
            if (structure.get(1) == code)
                return std::move(structure);
        return std::nullopt;
    }

    /// The structures' octets one behind the other, from offset on.
    template <class S>
    void setStructures(std::size_t offset, const std::vector<S>& structures)
    {
        for (const S& structure : structures)
        {
            setStructure(offset, structure);
            offset += structure.getSize();
        }
    }

private:
    template <class S>
    S structureAt(std::size_t offset, Buffer::Mode mode) const
    {
        Buffer structure = StructureWalk::at(*this, offset);
        return S(structure.getPointer(), structure.getSize(), mode);
    }
};

} // namespace tarvo::frame::knxnetip
