#pragma once

#include "services/DeviceService.h"

#include <cstdint>
#include <string>

namespace tarvo::moduleconfig::procedures {

/// Finds out whether the device at "input.IndividualAddress" is one of the maker's modules and
/// which (ModuleIdentity), always over a transport connection:
/// 1. its device descriptor type 0 (failures pass on; mask version 0xFFFF fails with
///    NegativeResponseDeviceProtectedException, 8224, before anything else is read);
/// 2. element 1 of the identification property: another answer than the 10 octets of the
///    identification value ends the identification, not identified, with nothing more read;
///    the value read is followed by element 2, which gives the device type (octets 2 and 3) and
///    extension (octet 4), as far as its octets reach;
/// 3. only when either read of 2 failed, the 6 octets at the signature address: the memory
///    signature identifies the legacy module type with extension 0; anything else, a failure
///    included, leaves the device not identified.
/// A failure of 2 or 3 that says the device did not answer (isNoAnswer: no
/// acknowledgement or confirmation, no connection, a cancelled service, ...) ends the service
/// with that failure, and nothing more is sent; so does a response time-out of 3. A response
/// time-out of 2 (the device acknowledged the read and sent no answer) leaves it to the memory,
/// as a refusal does: a device without the property may stay silent. No other failure of 2 and
/// 3 fails the service. The results are read with the getters after run.
class ReadDeviceId : public services::DeviceService
{
public:
    static const std::string& ServiceTypeLabel;

    /// The device-type states.
    static constexpr std::int32_t Identified = 1;
    static constexpr std::int32_t NotIdentified = 3;

    TARVO_DECLARE_SERVICE_CONSTRUCTORS(ReadDeviceId);

    using DeviceService::run;
    void run(std::uint16_t address);

    std::int32_t getDeviceTypeState() const { return _deviceTypeState; }
    std::uint16_t getDeviceType() const { return _deviceType; }
    std::uint8_t getDeviceTypeExtension() const { return _deviceTypeExtension; }

protected:
    bool runImpl() override;

private:
    void setProperties();
    /// Step 2; false when a read failed so that the memory decides.
    bool readIdentificationProperty(std::uint16_t address);
    /// Step 3.
    void readMemorySignature(std::uint16_t address);

    std::int32_t _deviceTypeState = 0;
    std::uint16_t _deviceType = 0;
    std::uint8_t _deviceTypeExtension = 0;
};

} // namespace tarvo::moduleconfig::procedures
