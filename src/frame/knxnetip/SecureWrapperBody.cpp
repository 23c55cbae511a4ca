/*
 * Gives access to the frame carried inside a secure wrapper, checking on both reading and writing
 * that the wrapper's fixed part is complete.
 */
#include "frame/knxnetip/SecureWrapperBody.h"

#include "frame/FrameException.h"
#include "utility/PropertyCollection.h"

#include <string>

namespace tarvo::frame::knxnetip {

Buffer SecureWrapperBody::getEncapsulatedFrame() const
{
    checkMinimum();
    return readBytes<EncapsulatedFrame>();
}

void SecureWrapperBody::setEncapsulatedFrame(const Buffer& frame)
{
    checkMinimum();
    // The length is what remains behind the fixed part; without the check above, this unsigned
    // subtraction would wrap for a short body.
    setBuffer(EncapsulatedFrame.octet, getSize() - Descriptor.minSize, frame);
}

void SecureWrapperBody::toPropertyCollection(utility::PropertyCollection& collection) const
{
    FrameView::toPropertyCollection(collection);
    if (getSize() < Descriptor.minSize)
        collection.setProperty(EncapsulatedFrame.key, std::string("---"));
}

void SecureWrapperBody::checkMinimum() const
{
    if (getSize() < Descriptor.minSize)
        throw OutOfBoundsException(FrameErrorOutOfBounds);
}

} // namespace tarvo::frame::knxnetip
