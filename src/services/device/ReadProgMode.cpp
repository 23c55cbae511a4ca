/*
 * Finds out whether a device is in programming mode by fetching one octet through ProgModeOctet
 * and decoding it. runImpl first resolves realisation type 3 through the device's mask, then reads
 * and sets the output; the public step methods return the raw octet of their path and leave the
 * output alone.
 */
#include "services/device/ReadProgMode.h"

#include "knx/PropertyProgMode.h"
#include "services/device/ProgModeOctet.h"

#include <Poco/Logger.h>

namespace tarvo::services {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.service.ReadProgMode");
    return instance;
}

} // namespace

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(ReadProgMode, DeviceService);

void ReadProgMode::run(unsigned short individualAddress, Poco::UInt32 realisationType)
{
    ReadProgMode_In in(*this);
    in.setIndividualAddress(individualAddress);
    in.setRealisationType(realisationType);
    Service::run();
}

Poco::UInt8 ReadProgMode::readProgModeProperty()
{
    return ProgModeOctet::readProperty(*this);
}

Poco::UInt8 ReadProgMode::readProgModeMemory()
{
    return ProgModeOctet::readMemory(*this);
}

Poco::UInt8 ReadProgMode::readViaFirstSucceedRealisationType()
{
    Poco::UInt32 used = ProgModeOctet::FirstSucceeding;
    // `used` is needed for the call only; the caller gets the octet without learning which path
    // gave it.
    return ProgModeOctet::readFirstSucceeding(*this, logger(), used);
}

void ReadProgMode::validateInputsImpl()
{
    DeviceService::validateInputsImpl();
    ProgModeOctet::requireRealisation(ReadProgMode_In(*this).getRealisationType(), RealisationType_In);
}

bool ReadProgMode::runImpl()
{
    ReadProgMode_In in(*this);
    // A local copy, because the read below may overwrite it with the path that worked, while the
    // input then keeps its 0.
    Poco::UInt32 realisation = in.getRealisationType();
    if (realisation == ProgModeOctet::ByMaskVersion)
    {
        realisation = ProgModeOctet::realisationOfMask(*this, false);
        in.setRealisationType(realisation);
    }
    // Only the switch keeps the path that worked.
    const Poco::UInt8 octet = ProgModeOctet::read(*this, logger(), realisation);
    ReadProgMode_Out(*this).setProgModeEnabled(knx::PropertyProgMode::isProgrammingModeOn(octet));
    return true;
}

} // namespace tarvo::services
