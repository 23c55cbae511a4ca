/*
 * Gives the device in programming mode a new individual address, with optional checks before and
 * after the write. runImpl() orders the steps: test that the address is free, count the devices in
 * programming mode, write and pause, then search the answers for the new address. The checks run
 * helper services built from this one and read their outputs; a failed check throws, which skips
 * the remaining steps.
 */
#include "services/IndividualAddressProgModeWrite.h"

#include "knx/ApplicationTelegramCatalogue.h"
#include "services/DeviceService.h"
#include "services/IndividualAddressInput.h"
#include "services/IndividualAddressProgModeRead.h"
#include "services/IsIndividualAddressFree.h"
#include "services/OnlyOneInProgMode.h"
#include "services/ServicePort.h"
#include "services/ServicesException.h"

#include <Poco/Types.h>

#include <algorithm>

namespace tarvo::services {

namespace {

using Request = knx::IndividualAddress_Write_Scaffold<knx::ApplicationRequestTelegram>;

} // namespace

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(IndividualAddressProgModeWrite, BroadcastService);

void IndividualAddressProgModeWrite::run(std::uint16_t newAddress, bool checkIsAddressFree,
                                         bool checkOnlyOneDeviceInProgMode, bool validateWriting,
                                         unsigned int waitTime)
{
    // The parameters travel as inputs, because the steps read them from the service and not from
    // arguments of run().
    IndividualAddressProgModeWrite_In inputs(*this);
    inputs.setNewIndividualAddress(newAddress);
    inputs.setCheckIsAddressFree(checkIsAddressFree);
    inputs.setCheckOnlyOneDeviceInProgMode(checkOnlyOneDeviceInProgMode);
    inputs.setValidateWriting(validateWriting);
    inputs.setWaitTime(waitTime);
    Service::run();
}

void IndividualAddressProgModeWrite::validateInputsImpl()
{
    BroadcastService::validateInputsImpl();
    // Only the check matters here, so the returned address is dropped; writeIndividualAddress()
    // reads the input again.
    requireIndividualAddress(*this, NewIndividualAddress_In);
}

bool IndividualAddressProgModeWrite::runImpl()
{
    const IndividualAddressProgModeWrite_In inputs(*this);
    // Both checks stand before the write, so a failure in either leaves the devices' addresses as
    // they were.
    if (inputs.getCheckIsAddressFree())
        checkIsIndividualAddressFree(inputs.getNewIndividualAddress());
    if (inputs.getCheckOnlyOneDeviceInProgMode())
        checkOnlyOneDeviceInProgMode();
    writeIndividualAddress();
    if (inputs.getValidateWriting())
        validateWriting();
    return true;
}

void IndividualAddressProgModeWrite::checkIsIndividualAddressFree(std::uint16_t address)
{
    // The result lies in the outputs of the test object, so it can be read only after its run()
    // has returned. An exception from the test itself passes through and also prevents the write.
    IsIndividualAddressFree test(*this);
    test.run(address);
    if (!IsIndividualAddressFree_Out(test).getIsFree())
        throw IndividualAddressAlreadyUsedException();
}

void IndividualAddressProgModeWrite::readIndividualAddresses(std::vector<std::uint16_t>& addresses)
{
    IndividualAddressProgModeRead read(*this);
    // Serves both the count before the write and the search after it, so each of them waits the
    // full wait time; with both enabled and 500 ms set, a run spends about a second in these reads
    // alone.
    read.run(IndividualAddressProgModeWrite_In(*this).getWaitTime());
    addresses = IndividualAddressProgModeRead_Out(read).getIndividualAddresses();
}

void IndividualAddressProgModeWrite::checkOnlyOneDeviceInProgMode()
{
    std::vector<std::uint16_t> addresses;
    readIndividualAddresses(addresses);
    // Repeated answers count: the list {0x1101, 0x1101} has size 2 and is refused, although it
    // names a single address.
    requireOnlyOneDeviceInProgMode(addresses.size());
}

void IndividualAddressProgModeWrite::writeIndividualAddress()
{
    Request request;
    setTelegramInputs(request);
    request.getPayload().setAddress(IndividualAddressProgModeWrite_In(*this).getNewIndividualAddress());
    getServicePort().sendRequest(request, DefaultTimeout);
    // Separates the write from the read-back, which would otherwise start right after sending.
    waitWriteComplete();
}

void IndividualAddressProgModeWrite::validateWriting()
{
    std::vector<std::uint16_t> addresses;
    readIndividualAddresses(addresses);
    const std::uint16_t address = IndividualAddressProgModeWrite_In(*this).getNewIndividualAddress();
    // Searches instead of counting: with the new address 0x1101, the answers {0x1105, 0x1101}
    // pass, while {0x1105} or an empty list throws.
    if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
        throw WriteIndAddrFailedException();
}

} // namespace tarvo::services
