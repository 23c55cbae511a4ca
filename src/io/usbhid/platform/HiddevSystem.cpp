/*
 * Defines the interface's virtual destructor outside the class body.
 */
#include "io/usbhid/platform/HiddevSystem.h"

namespace tarvo::io::usb {

HiddevSystem::~HiddevSystem() = default;

} // namespace tarvo::io::usb
