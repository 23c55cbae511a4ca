#pragma once

#include "support/SimulatedBusPort.h"

namespace tarvo::test {

/// The simulated-bus port in front of an interface whose wire carries the interface's own
/// form, with the confirming send path and the stand-in local device management.
class EmiWirePort : public SimulatedBusPort
{
public:
    EmiWirePort()
    {
        waitForConfirm = true;
        emiWire = true;
    }
};

} // namespace tarvo::test
