/*
 * Expands the table of the header a second time, now to implement the classes declared there.
 */
#include "services/ServicesException.h"

#include <typeinfo>

namespace tarvo::services {

TARVO_SERVICES_EXCEPTIONS(TARVO_IMPLEMENT_EXCEPTION_ROW)

} // namespace tarvo::services
