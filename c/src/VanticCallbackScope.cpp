#include "VanticCallbackScope.h"

namespace {

/// How many scopes the thread is inside; they nest.
thread_local int depth = 0;

} // namespace

VanticCallbackScope::VanticCallbackScope()
{
    ++depth;
}

VanticCallbackScope::~VanticCallbackScope()
{
    --depth;
}

bool VanticCallbackScope::active()
{
    return depth > 0;
}
