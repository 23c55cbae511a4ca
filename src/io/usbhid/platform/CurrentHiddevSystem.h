#pragma once

#include "io/usbhid/platform/HiddevSystem.h"

#include <memory>

namespace tarvo::io::usb {

/// The process-wide hiddev system that new drivers and the device enumeration use: the calls
/// of the Linux kernel (LinuxHiddevSystem) unless replaced.
std::shared_ptr<HiddevSystem> currentHiddevSystem();

/// Replaces the process-wide hiddev system (null restores the Linux calls); drivers made
/// before keep theirs.
void setCurrentHiddevSystem(std::shared_ptr<HiddevSystem> system);

} // namespace tarvo::io::usb
