#include "access/core/AccessPortException.h"

#include <typeinfo>

namespace tarvo::access {

#define TARVO_ACCESS_IMPLEMENT_EXCEPTION(CLS, BASE, CODE, NAME) POCO_IMPLEMENT_EXCEPTION(CLS, BASE, NAME)
TARVO_ACCESS_EXCEPTIONS(TARVO_ACCESS_IMPLEMENT_EXCEPTION)
#undef TARVO_ACCESS_IMPLEMENT_EXCEPTION

} // namespace tarvo::access
