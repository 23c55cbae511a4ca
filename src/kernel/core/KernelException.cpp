/*
 * Expands the header's exception table again, here for the implementations.
 */
#include "kernel/core/KernelException.h"

#include <typeinfo>

namespace tarvo::kernel {

TARVO_KERNEL_EXCEPTIONS(TARVO_IMPLEMENT_EXCEPTION_ROW)

} // namespace tarvo::kernel
