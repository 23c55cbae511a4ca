#pragma once

#include "VanticAccess.h"
#include "VanticAccessHolder.h"
#include "tarvo_ap.h"

#include <memory>

/// A facade made by the registry and released with its owner. The registry's facades are
/// never destroyed on one of their port's workers, where a facade made by hand goes when a
/// handler still holds it as the test ends.
class RegisteredFacade
{
public:
    RegisteredFacade() : _handle(tarvo_ap_create()), _facade(VanticAccessHolder::lookup(_handle)) {}
    ~RegisteredFacade()
    {
        _facade.reset();
        tarvo_ap_release(_handle);
    }
    RegisteredFacade(const RegisteredFacade&) = delete;
    RegisteredFacade& operator=(const RegisteredFacade&) = delete;

    int handle() const { return _handle; }
    VanticAccess& operator*() const { return *_facade; }
    VanticAccess* operator->() const { return _facade.get(); }

private:
    int _handle;
    std::shared_ptr<VanticAccess> _facade;
};
