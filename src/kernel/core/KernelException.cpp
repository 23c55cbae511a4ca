#include "kernel/core/KernelException.h"

#include <typeinfo>

namespace tarvo::kernel {

#define TARVO_KERNEL_IMPLEMENT_EXCEPTION(CLS, BASE, CODE, NAME) POCO_IMPLEMENT_EXCEPTION(CLS, BASE, NAME)
TARVO_KERNEL_EXCEPTIONS(TARVO_KERNEL_IMPLEMENT_EXCEPTION)
#undef TARVO_KERNEL_IMPLEMENT_EXCEPTION

} // namespace tarvo::kernel
