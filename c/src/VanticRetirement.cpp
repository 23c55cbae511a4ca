/*
 * Parks objects let go inside a callback scope in a mutex-guarded list until take hands the whole
 * list over.
 */
#include "VanticRetirement.h"

#include "VanticCallbackScope.h"
#include "utility/Lasting.h"

#include <utility>

VanticRetirement& VanticRetirement::instance()
{
    static VanticRetirement& retirement =
        tarvo::utility::lasting(std::unique_ptr<VanticRetirement>(new VanticRetirement));
    return retirement;
}

void VanticRetirement::dispose(std::shared_ptr<void> object)
{
    // Outside a scope the by-value parameter drops its reference on return, without touching the
    // list.
    if (!object || !VanticCallbackScope::active())
        return;
    std::lock_guard<std::mutex> lock(_mutex);
    _retired.push_back(std::move(object));
}

std::vector<std::shared_ptr<void>> VanticRetirement::take()
{
    std::vector<std::shared_ptr<void>> retired;
    std::lock_guard<std::mutex> lock(_mutex);
    retired.swap(_retired);
    return retired;
}
