/*
 * Recognises an octet string by its size and its two outer octets, then decodes it through the
 * matching frame class. Both public functions rely on shapeOf, which picks a row of a constant
 * table; the row's function pointer leads to the decodeAs instance for that class.
 */
#include "frame/ft12/FrameShape.h"

#include "frame/Buffer.h"
#include "frame/ft12/AckFrame.h"
#include "frame/ft12/FixedLengthFrame.h"
#include "frame/ft12/VariableLengthFrame.h"

#include <algorithm>
#include <iterator>

namespace tarvo::frame::ft12 {

namespace {

/// One FT1.2 shape: its size (exactly, or at least), first and last octet, and the view that decodes it.
struct Shape
{
    std::size_t size;
    bool exactSize;
    std::uint8_t first;
    std::uint8_t last;
    void (*decode)(utility::PropertyCollection&, const Buffer&);
};

template <class Frame>
void decodeAs(utility::PropertyCollection& collection, const Buffer& buffer)
{
    // Reference makes the frame a view, so the octets must stay alive until the rendering is done.
    // The const_cast serves the constructor's signature; the frame itself is const.
    const Frame frame(const_cast<std::uint8_t*>(buffer.getPointer()), buffer.getSize(), Buffer::Reference);
    frame.toPropertyCollection(collection);
}

constexpr Shape Shapes[] = {
    {AckFrame::Descriptor.minSize, true, AckFrame::AckCode, AckFrame::AckCode, &decodeAs<AckFrame>},
    {FixedLengthFrame::Size, true, FixedLengthFrame::StartCode, FixedLengthFrame::End, &decodeAs<FixedLengthFrame>},
    {VariableLengthFrame::Sizes.byDefault, false, VariableLengthFrame::StartCode, VariableLengthFrame::End,
     &decodeAs<VariableLengthFrame>},
};

/// The shape of the octets, or none. The sizes of the shapes never overlap.
const Shape* shapeOf(const Buffer& buffer)
{
    const std::size_t size = buffer.getSize();
    // Size alone selects the row: 1, 4, or 7 and more. Sizes 0, 2, 3, 5 and 6 select none, so an
    // empty buffer is never indexed below.
    const Shape* shape = std::find_if(std::begin(Shapes), std::end(Shapes), [size](const Shape& s) {
        return s.exactSize ? size == s.size : size >= s.size;
    });
    if (shape == std::end(Shapes))
        return nullptr;
    const std::uint8_t* octets = buffer.getPointer();
    // No other row is tried on a mismatch: four octets starting with 0x68 have no shape. For a
    // single octet both comparisons read the same one.
    return octets[0] == shape->first && octets[size - 1] == shape->last ? shape : nullptr;
}

} // namespace

bool isValid(const Buffer& buffer)
{
    return shapeOf(buffer) != nullptr;
}

void toPropertyCollection(utility::PropertyCollection& collection, const Buffer& buffer)
{
    if (const Shape* shape = shapeOf(buffer))
        shape->decode(collection, buffer);
}

} // namespace tarvo::frame::ft12
