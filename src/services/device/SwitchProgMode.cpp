/*
 * Switches programming mode as a read-modify-write of one octet: run stores its arguments as
 * inputs and enters Service::run, and runImpl reads the octet, sets the mode in it and writes it
 * back. The realisation type input links the two halves, since the read stores the path it took
 * and the write picks its target from it. The read must therefore come first.
 */
#include "services/device/SwitchProgMode.h"

#include "knx/PropertyProgMode.h"
#include "services/device/ProgModeOctet.h"

#include <Poco/Logger.h>

namespace tarvo::services {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.service.SwitchProgMode");
    return instance;
}

} // namespace

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(SwitchProgMode, DeviceService);

void SwitchProgMode::run(unsigned short individualAddress, bool enable, Poco::UInt32 realisationType)
{
    SwitchProgMode_In in(*this);
    in.setIndividualAddress(individualAddress);
    in.setEnableProgMode(enable);
    in.setRealisationType(realisationType);
    Service::run();
}

Poco::UInt8 SwitchProgMode::readProgMode()
{
    // Works on a local copy, so the stored input changes only after a successful read; if the read
    // throws, the next run starts from the type the caller gave.
    SwitchProgMode_In in(*this);
    Poco::UInt32 realisation = in.getRealisationType();
    if (realisation == ProgModeOctet::ByMaskVersion)
        realisation = ProgModeOctet::realisationOfMask(*this, true);
    // The path that worked is kept for the write and for the next run.
    const Poco::UInt8 octet = ProgModeOctet::read(*this, logger(), realisation);
    in.setRealisationType(realisation);
    return octet;
}

Poco::UInt8 SwitchProgMode::readProgModeProperty()
{
    return ProgModeOctet::readProperty(*this);
}

Poco::UInt8 SwitchProgMode::readProgModeMemory()
{
    return ProgModeOctet::readMemory(*this);
}

Poco::UInt8 SwitchProgMode::readViaFirstSucceedRealisationType()
{
    Poco::UInt32 used = ProgModeOctet::FirstSucceeding;
    const Poco::UInt8 octet = ProgModeOctet::readFirstSucceeding(*this, logger(), used);
    SwitchProgMode_In(*this).setRealisationType(used);
    return octet;
}

void SwitchProgMode::writeProgMode(Poco::UInt8 octet)
{
    // Relies on the type stored by the preceding read. Any value other than Memory goes to the
    // property.
    if (SwitchProgMode_In(*this).getRealisationType() == ProgModeOctet::Memory)
        writeProgModeMemory(octet);
    else
        writeProgModeProperty(octet);
}

void SwitchProgMode::writeProgModeProperty(Poco::UInt8 octet)
{
    ProgModeOctet::writeProperty(*this, octet);
}

void SwitchProgMode::writeProgModeMemory(Poco::UInt8 octet)
{
    ProgModeOctet::writeMemory(*this, octet);
}

void SwitchProgMode::validateInputsImpl()
{
    DeviceService::validateInputsImpl();
    ProgModeOctet::requireRealisation(SwitchProgMode_In(*this).getRealisationType(), RealisationType_In);
}

bool SwitchProgMode::runImpl()
{
    const bool enable = SwitchProgMode_In(*this).getEnableProgMode();
    // The nested call fixes the order: readProgMode finishes, and has stored its path, before
    // writeProgMode looks that path up.
    writeProgMode(knx::PropertyProgMode::build(readProgMode(), enable));
    return true;
}

} // namespace tarvo::services
