#include "io/usbhid/platform/HiddevSystem.h"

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

HiddevSystem::~HiddevSystem() = default;

std::shared_ptr<HiddevSystem> HiddevSystem::instance()
{
    std::lock_guard<std::mutex> lock(instanceMutex());
    return current();
}

void HiddevSystem::setInstance(std::shared_ptr<HiddevSystem> system)
{
    std::lock_guard<std::mutex> lock(instanceMutex());
    current() = system ? std::move(system) : std::make_shared<LinuxHiddevSystem>();
}

} // namespace tarvo::io::usb
