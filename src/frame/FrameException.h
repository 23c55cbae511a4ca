/*
 * Declares the frame exceptions under one base, so a handler for FrameException also catches the
 * three specific ones.
 */
#pragma once

#include <Poco/Exception.h>

namespace tarvo::frame {

/// Codes with which the frame classes raise their exceptions.
enum FrameErrorCode : int
{
    FrameErrorGeneric = 0x7000,
    FrameErrorOutOfBounds = 0x7001,
    FrameErrorBufferTooSmall = 0x7002,
    FrameErrorInvalidRange = 0x7003
};

// The last argument is only the constructors' default code; a throw that passes its own code
// replaces it.
POCO_DECLARE_EXCEPTION_CODE(, FrameException, Poco::Exception, FrameErrorGeneric)
POCO_DECLARE_EXCEPTION_CODE(, OutOfBoundsException, FrameException, FrameErrorOutOfBounds)
POCO_DECLARE_EXCEPTION_CODE(, BufferTooSmallException, FrameException, FrameErrorBufferTooSmall)
POCO_DECLARE_EXCEPTION_CODE(, InvalidRangeException, FrameException, FrameErrorInvalidRange)

} // namespace tarvo::frame
