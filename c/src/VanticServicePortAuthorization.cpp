/*
 * Runs the services that deal with one device's access level, keys, load states and programming
 * mode, addressed by its individual address. The methods pass operate their output pointers and a
 * lambda; the lambda calls run first and only then reads the _Out class, so an output stays
 * untouched if run throws. realisationTypeOf stands apart: it runs no service and just maps a mask
 * version to a number.
 */
#include "VanticServicePort.h"

#include "knx/MaskVersion.h"
#include "services/device/AuthorizeRequest.h"
#include "services/device/KeyWrite.h"
#include "services/device/LoadStateRead.h"
#include "services/device/LoadStateWrite.h"
#include "services/device/ReadProgMode.h"
#include "services/device/SwitchProgMode.h"

#include <cstdint>

using namespace tarvo::services;

int VanticServicePort::authorize_request(uint16_t address, uint32_t key, uint8_t* level)
{
    return operate<AuthorizeRequest>({{level, "level"}}, [&](AuthorizeRequest& service) {
        service.run(address, key);
        *level = AuthorizeRequest_Out(service).getLevel();
    });
}

int VanticServicePort::key_write(uint16_t address, uint8_t* level, uint32_t key)
{
    return operate<KeyWrite>({{level, "level"}}, [&](KeyWrite& service) {
        // level works in both directions: its value on entry goes into the request and is then
        // replaced by the level the service reports, so the caller must set it before the call.
        service.run(address, *level, key);
        *level = KeyWrite_Out(service).getLevel();
    });
}

namespace {

/// The octets of additional information that accompany a load event.
constexpr uint32_t AdditionalInformationSize = 9;

} // namespace

int VanticServicePort::load_state_read(uint16_t address, uint8_t objectIndex, uint8_t* loadState)
{
    return operate<LoadStateRead>({{loadState, "load state"}}, [&](LoadStateRead& service) {
        service.run(address, objectIndex);
        *loadState = LoadStateRead_Out(service).getLoadState();
    });
}

int VanticServicePort::load_state_write(uint16_t address, uint8_t objectIndex, uint8_t loadEvent,
                                        const uint8_t* additionalInformation, uint8_t* loadState)
{
    return operate<LoadStateWrite>(
        {{additionalInformation, "additional information"}, {loadState, "load state"}},
        [&](LoadStateWrite& service) {
            // No length comes with additionalInformation, so the caller must always provide 9
            // readable octets, even for an event that needs no extra data.
            service.run(address, objectIndex, loadEvent, bytesOf(additionalInformation, AdditionalInformationSize));
            *loadState = LoadStateWrite_Out(service).getLoadState();
        });
}

int VanticServicePort::readProgMode(uint16_t address, bool* progMode, uint32_t realisationType)
{
    return operate<ReadProgMode>({{progMode, "programming mode"}}, [&](ReadProgMode& service) {
        service.run(address, realisationType);
        *progMode = ReadProgMode_Out(service).isProgModeEnabled();
    });
}

int VanticServicePort::switchProgMode(uint16_t address, bool enable, uint32_t realisationType)
{
    return operate<SwitchProgMode>({}, [&](SwitchProgMode& service) { service.run(address, enable, realisationType); });
}

uint32_t VanticServicePort::realisationTypeOf(uint16_t maskVersion)
{
    // The cast gives the plain 32-bit form in which readProgMode and switchProgMode take their
    // realisationType.
    return static_cast<uint32_t>(tarvo::knx::MaskVersion::getProgModeRealisationType(maskVersion));
}
