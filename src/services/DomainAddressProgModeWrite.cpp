/*
 * Writes a domain address to whatever device is in programming mode, framed by two optional reads.
 * runImpl() fixes the order: count the answering devices, write, pause, then look for the new
 * address among the answers. Both reads go through readDomainAddresses(), which runs a separate
 * DomainAddressProgModeRead, and a step that fails throws and so ends the run.
 */
#include "services/DomainAddressProgModeWrite.h"

#include "knx/ApplicationTelegramCatalogue.h"
#include "services/ByteStringInput.h"
#include "services/DomainAddressProgModeRead.h"
#include "services/OnlyOneInProgMode.h"
#include "services/ServicePort.h"
#include "services/ServicesException.h"

#include <Poco/Types.h>

#include <algorithm>

namespace tarvo::services {

namespace {

using Request = knx::DomainAddress_Write_Scaffold<knx::ApplicationRequestTelegram>;

} // namespace

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(DomainAddressProgModeWrite, BroadcastService);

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
    // The base's checks run first, so an exception from them comes before one about the address
    // length.
    BroadcastService::validateInputsImpl();
    requireSixBytes(*this, NewDomainAddress_In);
}

bool DomainAddressProgModeWrite::runImpl()
{
    const DomainAddressProgModeWrite_In inputs(*this);
    // This check has to precede the write: when it throws, no write has been sent.
    if (inputs.getCheckOnlyOneDeviceInProgMode())
        checkOnlyOneDeviceInProgMode();
    writeDomainAddress();
    if (inputs.getValidateWriting())
        validateWriting();
    return true;
}

void DomainAddressProgModeWrite::readDomainAddresses(std::vector<std::vector<std::uint8_t>>& addresses)
{
    // The read is a service object of its own, built from this one, so its answers are kept apart;
    // the wait time is handed over explicitly.
    DomainAddressProgModeRead read(*this);
    read.run(DomainAddressProgModeWrite_In(*this).getWaitTime());
    addresses = DomainAddressProgModeRead_Out(read).getDomainAddresses();
}

void DomainAddressProgModeWrite::checkOnlyOneDeviceInProgMode()
{
    std::vector<std::vector<std::uint8_t>> addresses;
    readDomainAddresses(addresses);
    // The size counts answers, not distinct devices: one device that answers twice gives 2 and is
    // refused like two devices.
    requireOnlyOneDeviceInProgMode(addresses.size());
}

void DomainAddressProgModeWrite::writeDomainAddress()
{
    Request request;
    setTelegramInputs(request);
    // The same helper that validated the input also supplies its six-byte form for the payload.
    request.getPayload().setDomainAddress(requireSixBytes(*this, NewDomainAddress_In));
    getServicePort().sendRequest(request, DefaultTimeout);
    // Keeps the pause between the write and a following read-back; without it the read would go
    // out at once.
    waitWriteComplete();
}

void DomainAddressProgModeWrite::validateWriting()
{
    std::vector<std::vector<std::uint8_t>> addresses;
    readDomainAddresses(addresses);
    const std::vector<std::uint8_t> written = DomainAddressProgModeWrite_In(*this).getNewDomainAddress();
    // One exact match is enough, so other devices in programming mode do not disturb the result.
    // An empty list, when nobody answers, fails too.
    if (std::find(addresses.begin(), addresses.end(), written) == addresses.end())
        throw WriteDomainAddrFailedException();
}

} // namespace tarvo::services
