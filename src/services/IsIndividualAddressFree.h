#pragma once

#include "services/DeviceService.h"
#include "services/device/ServiceView.h"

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

protected:
    bool runImpl() override;

private:
    void setProperties();
};

/// The inputs of an IsIndividualAddressFree: the address to test.
class IsIndividualAddressFree_In : public DeviceServiceInputView<IsIndividualAddressFree>
{
public:
    using DeviceServiceInputView::DeviceServiceInputView;
};

/// The outputs of an IsIndividualAddressFree.
class IsIndividualAddressFree_Out : public ServiceView<IsIndividualAddressFree>
{
public:
    using ServiceView::ServiceView;

    void setIsFree(bool free) { write(IsIndividualAddressFree::IsFree_Out, free); }
    bool getIsFree() const { return read<bool>(IsIndividualAddressFree::IsFree_Out); }
};

} // namespace tarvo::services
