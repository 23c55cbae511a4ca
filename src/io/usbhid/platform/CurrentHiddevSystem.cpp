#include "io/usbhid/platform/CurrentHiddevSystem.h"

#include "io/usbhid/platform/LinuxHiddevSystem.h"
#include "utility/Lasting.h"

#include <mutex>

namespace tarvo::io::usb {

namespace {

std::mutex& instanceMutex()
{
    static std::mutex& mutex = utility::lasting(std::make_unique<std::mutex>());
    return mutex;
}

std::shared_ptr<HiddevSystem>& current()
{
    // Kept, with the mutex, until the process is gone: a port may open while the process ends.
    static std::shared_ptr<HiddevSystem>& system =
        utility::lasting(std::make_unique<std::shared_ptr<HiddevSystem>>(std::make_shared<LinuxHiddevSystem>()));
    return system;
}

} // namespace

std::shared_ptr<HiddevSystem> currentHiddevSystem()
{
    std::lock_guard<std::mutex> lock(instanceMutex());
    return current();
}

void setCurrentHiddevSystem(std::shared_ptr<HiddevSystem> system)
{
    std::lock_guard<std::mutex> lock(instanceMutex());
    current() = system ? std::move(system) : std::make_shared<LinuxHiddevSystem>();
}

} // namespace tarvo::io::usb
