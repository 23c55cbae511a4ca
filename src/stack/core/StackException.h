#pragma once

#include <Poco/Exception.h>

namespace tarvo::stack {

/// Code of the layer bookkeeping errors of a port layer chain.
constexpr int StackLayerErrorCode = 0x102000;

POCO_DECLARE_EXCEPTION_CODE(, StackException, Poco::Exception, 0)
POCO_DECLARE_EXCEPTION_CODE(, KeyNotFoundException, StackException, 0)

} // namespace tarvo::stack
