#pragma once

#include "services/DeviceService.h"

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
public:
    static const std::string ServiceTypeLabel;
    static const std::string IsFree_Out;

    TARVO_DECLARE_SERVICE_CONSTRUCTORS(IsIndividualAddressFree);

    using DeviceService::run;
    /// Tests `address`.
    void run(unsigned short address);

    /// Sends T_Disconnect to "input.IndividualAddress"; the DisconnectedException that ends it
    /// normally is swallowed, any other error passes.
    void closeTransportLayerConnection();

protected:
    bool runImpl() override;

private:
    void setProperties();
};

/// The inputs of an IsIndividualAddressFree.
class IsIndividualAddressFree_In : public DeviceService_In
{
public:
    explicit IsIndividualAddressFree_In(IsIndividualAddressFree& service);
};

/// The outputs of an IsIndividualAddressFree.
class IsIndividualAddressFree_Out
{
public:
    explicit IsIndividualAddressFree_Out(IsIndividualAddressFree& service);

    void setIsFree(bool free);
    bool getIsFree() const;

private:
    IsIndividualAddressFree& _service;
};

} // namespace tarvo::services
