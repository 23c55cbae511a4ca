/*
 * Expands the exception table into the definitions behind the header's declarations.
 */
#include "knxqr/KnxQrException.h"

#include <typeinfo>

namespace tarvo::knxqr {

TARVO_KNXQR_EXCEPTIONS(TARVO_IMPLEMENT_EXCEPTION_ROW)

} // namespace tarvo::knxqr
