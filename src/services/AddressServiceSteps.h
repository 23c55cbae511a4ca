#pragma once

#include "knx/SixByteArray.h"

#include <string>

namespace tarvo::knx::cemi {
class Frame;
}

namespace tarvo::services {

class Service;

// Steps the individual-address services share.

/// The serial number in the service's input `key`: exactly six bytes, or else (another count or
/// no byte list at all) InvalidInputParameterException (8197) naming the key.
knx::SixByteArray validateSerialNumberInput(const Service& service, const std::string& key);

/// The new individual address in the service's input `key` (read by extractIndividualAddress,
/// ServicesException 8192 when it holds no address); 0 fails with InvalidInputParameterException
/// (8197) naming the key.
unsigned short validateNewAddressInput(const Service& service, const std::string& key);

/// Sends a prepared broadcast write of an address with Service::DefaultTimeout, then pauses
/// for the devices to take it (Service::waitWriteComplete, cancellable).
void sendAddressWrite(Service& service, knx::cemi::Frame& request);

} // namespace tarvo::services
