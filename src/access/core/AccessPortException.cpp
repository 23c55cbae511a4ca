/*
 * Defines the access exception classes by expanding the header's table once more.
 */
#include "access/core/AccessPortException.h"

#include <typeinfo>

namespace tarvo::access {

TARVO_ACCESS_EXCEPTIONS(TARVO_IMPLEMENT_EXCEPTION_ROW)

} // namespace tarvo::access
