#pragma once

#include <Poco/Dynamic/Var.h>

namespace tarvo::services {

// The 16-bit KNX address an address input holds: an integer (which must lie in 0 to 65535),
// or a text: "0x" and hexadecimal digits, a decimal number ("," separates thousands), or an
// address text (area.line.device for an individual address, main/middle/sub or main/sub for a
// group address). Anything else, a text number outside 0 to 65535 included, fails with
// ServicesException (8192) "Could not extract address: " and the display text of the failure.

unsigned short extractIndividualAddress(const Poco::Dynamic::Var& value);
unsigned short extractGroupAddress(const Poco::Dynamic::Var& value);

} // namespace tarvo::services
