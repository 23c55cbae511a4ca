#pragma once

#include "access/ldm/LocalDeviceManager.h"
#include "support/SimulatedBusPort.h"

namespace tarvo::test {

/// The simulated bus behind an EMI1 or EMI2 interface. The port speaks the interface's form on
/// its wire with its own conversions: every telegram reaches the bus (and its models) converted
/// from cEMI, and every byte string the bus delivers is converted to cEMI before the port's
/// receive route, as an EMI interface's receive worker does. The interface is managed by the
/// real EMI1 / EMI2 local device management, and the port asks it for its layer, media and
/// APDU length.
class SimulatedEmiBusPort : public SimulatedBusPort
{
public:
    explicit SimulatedEmiBusPort(unsigned int protocol)
        : SimulatedBusPort(access::LocalDeviceManager::defaultCreators())
    {
        supportedProtocols = protocol;
        readProtocol = protocol;
        askInterface = true;
        emiWire = true;
    }
};

} // namespace tarvo::test
