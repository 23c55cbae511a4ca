/*
 * Sends a master reset with an erase code and a channel number, and hands back the device's error
 * code and process time. The named shortcuts end in run with a fixed code; run stores the inputs
 * and starts the base run. Validation checks the code and then the channel against it, and runImpl
 * does the exchange.
 */
#include "services/device/RestartDeviceType1.h"

#include "knx/ApplicationTelegramCatalogue.h"
#include "knx/RestartDeviceEraseCodes.h"
#include "services/RequestResponse.h"

namespace tarvo::services {

namespace {

using Request = knx::RestartType1_Scaffold<knx::ApplicationRequestTelegram>;
using Response = knx::RestartType1_Response_Scaffold<knx::ApplicationResponseTelegram>;

/// The erase codes of the shortcuts.
enum EraseCode : Poco::UInt8
{
    // The enum is unscoped, so its values convert straight to the octet that run takes. Codes 0, 7
    // and 8 have no shortcut and go through run directly.
    ConfirmedRestart = 1,
    FactoryReset = 2,
    ResetIndividualAddress = 3,
    ResetApplicationProgram = 4,
    ResetParameter = 5,
    ResetLinks = 6
};

} // namespace

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(RestartDeviceType1, DeviceService);

void RestartDeviceType1::run(unsigned short individualAddress, Poco::UInt8 eraseCode, Poco::UInt8 channelNumber)
{
    RestartDeviceType1_In in(*this);
    in.setIndividualAddress(individualAddress);
    in.setEraseCode(eraseCode);
    in.setChannelNumber(channelNumber);
    Service::run();
}

void RestartDeviceType1::runRestart(unsigned short individualAddress)
{
    // Code 1 takes channel 0 only, so the caller is offered no channel; the same holds for the
    // shortcuts of codes 3 and 4.
    run(individualAddress, ConfirmedRestart, 0);
}

void RestartDeviceType1::runFactoryReset(unsigned short individualAddress, Poco::UInt8 channelNumber)
{
    run(individualAddress, FactoryReset, channelNumber);
}

void RestartDeviceType1::runResetIndividualAddress(unsigned short individualAddress)
{
    run(individualAddress, ResetIndividualAddress, 0);
}

void RestartDeviceType1::runResetApplicationProgram(unsigned short individualAddress)
{
    run(individualAddress, ResetApplicationProgram, 0);
}

void RestartDeviceType1::runResetParameter(unsigned short individualAddress, Poco::UInt8 channelNumber)
{
    run(individualAddress, ResetParameter, channelNumber);
}

void RestartDeviceType1::runResetLinks(unsigned short individualAddress, Poco::UInt8 channelNumber)
{
    run(individualAddress, ResetLinks, channelNumber);
}

void RestartDeviceType1::validateInputsImpl()
{
    DeviceService::validateInputsImpl();
    const RestartDeviceType1_In in(*this);
    const Poco::UInt8 eraseCode = in.getEraseCode();
    // The code is checked first because the channel rule depends on it, and each failure names its
    // own key: code 3 with channel 1 passes this check and fails the next one under
    // ChannelNumber_In.
    DeviceServiceShape::requireInput(knx::RestartDeviceEraseCodes::isEraseCodeValid(eraseCode), EraseCode_In);
    DeviceServiceShape::requireInput(knx::RestartDeviceEraseCodes::isChannelNumberValid(eraseCode, in.getChannelNumber()),
                                     ChannelNumber_In);
}

bool RestartDeviceType1::runImpl()
{
    const RestartDeviceType1_In in(*this);
    Request request;
    setTelegramInputs(request);
    request.getPayload().setEraseCode(in.getEraseCode());
    request.getPayload().setChannelNumber(in.getChannelNumber());
    Response response;

    RequestResponse::run(*this, request, response);

    RestartDeviceType1_Out out(*this);
    // A nonzero error code does not throw and the run still returns true, so a caller learns of a
    // denied reset only by looking at this output.
    out.setErrorCode(response.getPayload().getErrorCode());
    out.setProcessTime(response.getPayload().getProcessTime());
    return true;
}

} // namespace tarvo::services
