#pragma once

#include "services/DeviceService.h"
#include "services/ServiceKeys.h"

#define TARVO_IS_INDIVIDUAL_ADDRESS_FREE_KEYS(IN, OUT) OUT(IsFree, bool, false)

namespace tarvo::services {

/// Tells whether an individual address is free, that is used by no device on the bus: it opens
/// a transport connection to the address and reads the device descriptor type 0 over it (a
/// DeviceDescriptorType0Read made from this service, connection-oriented), and takes the
/// verdict "output.IsFree" from how that read ends:
///
/// | the read                                          | "output.IsFree" | then              |
/// |---------------------------------------------------|-----------------|-------------------|
/// | succeeds (a device answered)                      | false           | T_Disconnect      |
/// | kernel::ConnectionFailedNoResponseException       | true            | -                 |
/// | kernel::ConnectionFailedRejectedException         | false           | -                 |
/// | kernel::ConfirmTimeoutException                   | true            | T_Disconnect      |
/// | DisconnectedException (8208)                      | false           | -                 |
///
/// Any other error of the read (its response time-out 8196, a negative descriptor 8206, a
/// cancellation 8195, ...) ends the run with that error and no verdict. The closing
/// T_Disconnect ends normally with DisconnectedException, which is taken as done; any other
/// error of it ends the run as well, and the verdict is then not written.
class IsIndividualAddressFree : public DeviceService
{
    TARVO_SERVICE(IsIndividualAddressFree, DeviceService, TARVO_IS_INDIVIDUAL_ADDRESS_FREE_KEYS)

    /// Tests `address`.
    void run(unsigned short address);
};

/// The views of an IsIndividualAddressFree: the address to test, and the verdict.
TARVO_SERVICE_VIEWS(IsIndividualAddressFree, TARVO_IS_INDIVIDUAL_ADDRESS_FREE_KEYS,
                    ::tarvo::services::DeviceServiceInputView);

} // namespace tarvo::services
