#include "io/usbhid/platform/CurrentHiddevSystem.h"

#include "io/usbhid/platform/LinuxHiddevSystem.h"

#include <mutex>

namespace tarvo::io::usb {

namespace {

std::mutex& instanceMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<HiddevSystem>& current()
{
    static std::shared_ptr<HiddevSystem> system = std::make_shared<LinuxHiddevSystem>();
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
