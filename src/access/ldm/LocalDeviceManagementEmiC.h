#pragma once

#include "access/ldm/LocalDeviceManagement.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Poco {
class Logger;
}

namespace tarvo::connector {
class Connector;
}

namespace tarvo::access {

/// Local device management of a cEMI interface: every setting is a property of one of the
/// interface's objects, read and written with local M_PropRead / M_PropWrite exchanges and
/// function-property commands that the interface answers itself.
///
/// Each exchange registers a private receive queue on the port before it sends, waits
/// 1000 ms for its answer and judges only the first answer of the expected kind.
class LocalDeviceManagementEmiC : public LocalDeviceManagement
{
public:
    /// At most this many data octets go into one telegram of an array read or write.
    static constexpr unsigned int MaxChunkOctets = 10;
    /// The largest count the four-bit element field of the property header holds.
    static constexpr unsigned int MaxElements = 15;
    /// The largest start index the twelve-bit field of the property header holds.
    static constexpr unsigned int MaxStartIndex = 4095;

    explicit LocalDeviceManagementEmiC(KnxPort& port);
    ~LocalDeviceManagementEmiC() override;

    // Generic property operations (LocalDeviceManagementEmiC.cpp)

    /// Element 1 of instance 1; the answer must carry exactly `elementSize` octets (unchecked for 0).
    void readData(std::uint16_t objectType, std::uint8_t propertyId, std::uint8_t elementSize,
                  std::vector<std::uint8_t>& data);
    void readData(std::uint16_t objectType, std::uint8_t instance, std::uint8_t propertyId, std::uint8_t count,
                  std::uint16_t startIndex, std::vector<std::uint8_t>& data);
    void readSingleArrayData(std::uint16_t objectType, std::uint8_t propertyId, std::uint8_t count,
                             std::uint8_t elementSize, std::uint16_t startIndex, std::vector<std::uint8_t>& data);
    /// Elements 1 to `count` in chunks of at most 10 octets, appended to `data`.
    void readArrayData(std::uint16_t objectType, std::uint8_t propertyId, std::uint8_t count,
                       std::uint8_t elementSize, std::vector<std::uint8_t>& data);
    void writeData(std::uint16_t objectType, std::uint8_t instance, std::uint8_t propertyId, std::uint8_t count,
                   std::uint16_t startIndex, const std::vector<std::uint8_t>& data);
    void writeData(std::uint16_t objectType, std::uint8_t propertyId, const std::vector<std::uint8_t>& data);
    void writeData(std::uint16_t objectType, std::uint8_t propertyId, std::uint8_t value);
    void writeSingleArrayData(std::uint16_t objectType, std::uint8_t propertyId, std::uint8_t count,
                              std::uint16_t startIndex, const std::vector<std::uint8_t>& data);
    /// Elements 1 to `count` in chunks; `data` must hold count x element size octets.
    void writeArrayData(std::uint16_t objectType, std::uint8_t propertyId, std::uint8_t count,
                        std::uint8_t elementSize, const std::vector<std::uint8_t>& data);
    void writeFunction(std::uint16_t objectType, std::uint8_t instance, std::uint8_t propertyId,
                       const std::vector<std::uint8_t>& data, std::uint8_t& returnCode,
                       std::vector<std::uint8_t>& result);
    void readFunction(std::uint16_t objectType, std::uint8_t instance, std::uint8_t propertyId,
                      const std::vector<std::uint8_t>& data, std::uint8_t& returnCode,
                      std::vector<std::uint8_t>& result);

    // Exchange steps (LocalDeviceManagementEmiCTelegrams.cpp)

    static std::shared_ptr<KnxPacket> buildPropReadTelegram(std::uint16_t objectType, std::uint8_t instance,
                                                            std::uint8_t propertyId, std::uint8_t count,
                                                            std::uint16_t startIndex);
    static std::shared_ptr<KnxPacket> buildPropWriteReqTelegram(std::uint16_t objectType, std::uint8_t instance,
                                                                std::uint8_t propertyId, std::uint8_t count,
                                                                std::uint16_t startIndex,
                                                                const std::vector<std::uint8_t>& data);
    static std::shared_ptr<KnxPacket> buildFuncPropCommandReqTelegram(std::uint16_t objectType,
                                                                      std::uint8_t instance, std::uint8_t propertyId,
                                                                      const std::vector<std::uint8_t>& data);
    static std::shared_ptr<KnxPacket> buildFuncPropStateReadReqTelegram(std::uint16_t objectType,
                                                                        std::uint8_t instance,
                                                                        std::uint8_t propertyId,
                                                                        const std::vector<std::uint8_t>& data);
    static std::shared_ptr<KnxPacket> wait_PropRead_Con(connector::Connector& connector, unsigned long timeout);
    static std::shared_ptr<KnxPacket> wait_PropWrite_Con(connector::Connector& connector, unsigned long timeout);
    static std::shared_ptr<KnxPacket> wait_FuncProp_Con(connector::Connector& connector, unsigned long timeout);
    static void validatePropReadCon(const std::shared_ptr<KnxPacket>& packet, std::uint16_t objectType,
                                    std::uint8_t instance, std::uint8_t propertyId, std::uint8_t count,
                                    std::uint8_t elementSize, std::uint16_t startIndex,
                                    std::vector<std::uint8_t>& data);
    /// A write confirmation must answer the request (object, instance, property id, start
    /// index) and report at least one element; otherwise WriteLocalDeviceMgmtException (4104).
    static void validatePropWriteCon(const std::shared_ptr<KnxPacket>& packet, std::uint16_t objectType,
                                     std::uint8_t instance, std::uint8_t propertyId, std::uint16_t startIndex);
    static void validateFuncPropCon(const std::shared_ptr<KnxPacket>& packet, std::uint16_t objectType,
                                    std::uint8_t instance, std::uint8_t propertyId, std::uint8_t& returnCode,
                                    std::vector<std::uint8_t>& data);

    // Interface operations (LocalDeviceManagementEmiCSettings.cpp): every one but restart, which
    // has nothing to do

    TARVO_LOCAL_DEVICE_MANAGEMENT_OVERRIDES
    unsigned short readMaxApduLength() override;

    // Device object (LocalDeviceManagementEmiCSettings.cpp)

    unsigned int readDeviceStatus();
    void writeDeviceStatus(unsigned int status);
    unsigned int validateDeviceStatus(unsigned int status, const std::string& failure);
    unsigned int readSubnetAddress();
    unsigned int readDeviceAddress();
    void writeSubnetAddress(unsigned int address);
    void writeDeviceAddress(unsigned int address);
    bool tryWorkaroundReadRfDomainAddress(std::vector<std::uint8_t>& address);
    bool tryWorkaroundWriteRfDomainAddress(const std::vector<std::uint8_t>& address);

    static unsigned int convertToEmiCLayer(unsigned int layer);
    static unsigned int convertFromEmiCLayer(unsigned int mode);
    static unsigned int convertSupportedLayersFromEmiCSupportedLayer(unsigned int modes);

private:
    /// "knx.access.LocalDeviceManagementEmiC".
    static Poco::Logger& logger();

    unsigned int readOctet(std::uint16_t objectType, std::uint8_t propertyId);
    unsigned int readWord(std::uint16_t objectType, std::uint8_t propertyId);
    void writeWord(std::uint16_t objectType, std::uint8_t propertyId, unsigned int value);
    void functionExchange(const std::shared_ptr<KnxPacket>& request, std::uint16_t objectType,
                          std::uint8_t instance, std::uint8_t propertyId, std::uint8_t& returnCode,
                          std::vector<std::uint8_t>& result);
};

} // namespace tarvo::access
