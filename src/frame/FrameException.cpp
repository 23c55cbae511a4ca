/*
 * Implements the frame exceptions and sets the text each returns from name(), which displayText()
 * puts in front of the message.
 */
#include "frame/FrameException.h"

#include <typeinfo>

namespace tarvo::frame {

POCO_IMPLEMENT_EXCEPTION(FrameException, Poco::Exception, "tarvoFrame exception")
POCO_IMPLEMENT_EXCEPTION(OutOfBoundsException, FrameException, "Index is out of bounds")
POCO_IMPLEMENT_EXCEPTION(BufferTooSmallException, FrameException, "Buffer size mismatch")
POCO_IMPLEMENT_EXCEPTION(InvalidRangeException, FrameException, "Range boundaries invalid")

} // namespace tarvo::frame
