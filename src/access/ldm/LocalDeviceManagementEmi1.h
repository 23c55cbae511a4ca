#pragma once

#include "access/ldm/LocalDeviceManagement.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarvo::access {

/// Local device management of an EMI1 interface. Its settings are memory cells at fixed
/// addresses, read with PC_GetValue and written with PC_SetValue; the interface answers these
/// itself and nothing reaches the bus. Every write is checked by reading the value back.
///
/// The telegrams are built in the port's internal (cEMI) codes; the port converts them to the
/// EMI1 codes on its wire and the answers back.
class LocalDeviceManagementEmi1 : public LocalDeviceManagement
{
public:
    explicit LocalDeviceManagementEmi1(KnxPort& port);
    ~LocalDeviceManagementEmi1() override;

    /// One PC_GetValue exchange: the `length` octets stored at `address`. Poco::TimeoutException
    /// when no PC_GetValue.con came within 1000 ms; InvalidTelegramException (4118) when the
    /// first one answers another address or another length.
    std::vector<std::uint8_t> readData(std::uint16_t address, std::uint8_t length);
    /// Sends one PC_SetValue.req; returns once the port has taken it (no answer is awaited).
    void writeData(std::uint16_t address, const std::vector<std::uint8_t>& data);

    static std::shared_ptr<KnxPacket> buildPcGetValueTelegram(std::uint16_t address, std::uint8_t length);
    static std::shared_ptr<KnxPacket> buildPcSetValueTelegram(std::uint16_t address,
                                                              const std::vector<std::uint8_t>& data);
    /// The answer must be a PC_GetValue.con for `address` with exactly `length` data octets;
    /// its data replace `data`. InvalidTelegramException (4118) otherwise.
    static void validatePcGetValueCon(const std::shared_ptr<KnxPacket>& packet, std::uint16_t address,
                                      std::uint8_t length, std::vector<std::uint8_t>& data);

    /// Layer code to the system state at 0x0060 and back; UnsupportedLayerException (4101)
    /// for a value without counterpart.
    static unsigned int convertToEmi1Layer(unsigned int layer);
    static unsigned int convertFromEmi1Layer(unsigned int value);

    /// The operations of the interface. writeLayer makes up to two attempts, 50 ms apart;
    /// writeManufacturerId refuses ids above 255 before anything is sent (the cell holds one octet).
    TARVO_LOCAL_DEVICE_MANAGEMENT_OVERRIDES
};

} // namespace tarvo::access
