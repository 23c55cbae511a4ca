#include "services/DomainAddressProgModeWrite.h"

#include "knx/ApplicationTelegramCatalogue.h"
#include "services/ByteStringInput.h"
#include "services/DomainAddressProgModeRead.h"
#include "services/ServicePort.h"
#include "services/ServicesException.h"

#include <Poco/Types.h>

#include <algorithm>

namespace tarvo::services {

namespace {

using Request = knx::DomainAddress_Write_Scaffold<knx::ApplicationRequestTelegram>;

} // namespace

const std::string DomainAddressProgModeWrite::ServiceTypeLabel = "DomainAddressProgModeWrite";
const std::string DomainAddressProgModeWrite::NewDomainAddress_In = "input.NewDomainAddress";
const std::string DomainAddressProgModeWrite::CheckOnlyOneDeviceInProgMode_In = "input.CheckOnlyOneDeviceInProgMode";
const std::string DomainAddressProgModeWrite::ValidateWriting_In = "input.ValidateWriting";
const std::string DomainAddressProgModeWrite::WaitTime_In = "input.WaitTime";

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(DomainAddressProgModeWrite, BroadcastService);

void DomainAddressProgModeWrite::setProperties()
{
    setProperty(ServiceType, ServiceTypeLabel);
    setProperty(SystemBroadcast_In, true);
    DomainAddressProgModeWrite_In inputs(*this);
    inputs.setNewDomainAddress(std::vector<std::uint8_t>(knx::SixByteArray::Size, 0));
    inputs.setCheckOnlyOneDeviceInProgMode(true);
    inputs.setValidateWriting(true);
    inputs.setWaitTime(DomainAddressProgModeRead::DefaultWaitTime);
}

void DomainAddressProgModeWrite::run(const std::vector<std::uint8_t>& newDomainAddress,
                                     bool checkOnlyOneDeviceInProgMode, bool validateWriting, unsigned int waitTime)
{
    DomainAddressProgModeWrite_In inputs(*this);
    inputs.setNewDomainAddress(newDomainAddress);
    inputs.setCheckOnlyOneDeviceInProgMode(checkOnlyOneDeviceInProgMode);
    inputs.setValidateWriting(validateWriting);
    inputs.setWaitTime(waitTime);
    Service::run();
}

void DomainAddressProgModeWrite::validateInputsImpl()
{
    BroadcastService::validateInputsImpl();
    requireSixBytes(*this, NewDomainAddress_In);
}

bool DomainAddressProgModeWrite::runImpl()
{
    const DomainAddressProgModeWrite_In inputs(*this);
    if (inputs.getCheckOnlyOneDeviceInProgMode())
        checkOnlyOneDeviceInProgMode();
    writeDomainAddress();
    if (inputs.getValidateWriting())
        validateWriting();
    return true;
}

void DomainAddressProgModeWrite::readDomainAddresses(std::vector<std::vector<std::uint8_t>>& addresses)
{
    DomainAddressProgModeRead read(*this);
    read.run(DomainAddressProgModeWrite_In(*this).getWaitTime());
    addresses = DomainAddressProgModeRead_Out(read).getDomainAddresses();
}

void DomainAddressProgModeWrite::checkOnlyOneDeviceInProgMode()
{
    std::vector<std::vector<std::uint8_t>> addresses;
    readDomainAddresses(addresses);
    if (addresses.empty())
        throw NoDeviceInProgModeException();
    if (addresses.size() > 1)
        throw MoreDevicesInProgModeException();
}

void DomainAddressProgModeWrite::writeDomainAddress()
{
    Request request;
    setTelegramInputs(request);
    request.getPayload().setDomainAddress(requireSixBytes(*this, NewDomainAddress_In));
    getServicePort().sendRequest(request, DefaultTimeout);
    waitWriteComplete();
}

void DomainAddressProgModeWrite::validateWriting()
{
    std::vector<std::vector<std::uint8_t>> addresses;
    readDomainAddresses(addresses);
    const std::vector<std::uint8_t> written = DomainAddressProgModeWrite_In(*this).getNewDomainAddress();
    if (std::find(addresses.begin(), addresses.end(), written) == addresses.end())
        throw WriteDomainAddrFailedException();
}

// Views

void DomainAddressProgModeWrite_In::setNewDomainAddress(const std::vector<std::uint8_t>& address)
{
    write(DomainAddressProgModeWrite::NewDomainAddress_In, address);
}

void DomainAddressProgModeWrite_In::setCheckOnlyOneDeviceInProgMode(bool on)
{
    write(DomainAddressProgModeWrite::CheckOnlyOneDeviceInProgMode_In, on);
}

void DomainAddressProgModeWrite_In::setValidateWriting(bool on)
{
    write(DomainAddressProgModeWrite::ValidateWriting_In, on);
}

void DomainAddressProgModeWrite_In::setWaitTime(unsigned int ms)
{
    write<Poco::UInt32>(DomainAddressProgModeWrite::WaitTime_In, ms);
}

std::vector<std::uint8_t> DomainAddressProgModeWrite_In::getNewDomainAddress() const
{
    return read<std::vector<std::uint8_t>>(DomainAddressProgModeWrite::NewDomainAddress_In);
}

bool DomainAddressProgModeWrite_In::getCheckOnlyOneDeviceInProgMode() const
{
    return read<bool>(DomainAddressProgModeWrite::CheckOnlyOneDeviceInProgMode_In);
}

bool DomainAddressProgModeWrite_In::getValidateWriting() const
{
    return read<bool>(DomainAddressProgModeWrite::ValidateWriting_In);
}

unsigned int DomainAddressProgModeWrite_In::getWaitTime() const
{
    return read<Poco::UInt32>(DomainAddressProgModeWrite::WaitTime_In);
}

} // namespace tarvo::services
