/*
 * Implements the two exception classes; the quoted texts are what their name() returns.
 */
#include "stack/core/StackException.h"

#include <typeinfo>

namespace tarvo::stack {

POCO_IMPLEMENT_EXCEPTION(StackException, Poco::Exception, "tarvoStack exception")
POCO_IMPLEMENT_EXCEPTION(KeyNotFoundException, StackException, "tarvoStack key not found")

} // namespace tarvo::stack
