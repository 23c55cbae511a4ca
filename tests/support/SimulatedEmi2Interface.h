#pragma once

#include "support/SimulatedDeviceModel.h"
#include "support/SimulatedMemory.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace tarvo::test {

/// An EMI2 interface's own device, seen in the EMI2 form of the wire. It accepts T_Connect.req
/// and T_Disconnect.req, confirms every T_Data_Connected.req and answers the management
/// services in a T_Data_Connected.ind: device descriptor 0 (its mask version), property
/// read and write (with the load state control of property 5), memory read and write,
/// restart. PEI_Switch.req is kept, PEI_Identify.req answered.
class SimulatedEmi2Interface : public SimulatedDeviceModel
{
public:
    /// What a property write does.
    enum class Write
    {
        Stores,  ///< stores the value and answers it
        Refuses, ///< answers with no elements
        Ignores  ///< answers the value it was given, but keeps the old one
    };

    static constexpr std::uint8_t TConnectReq = 0x43;
    static constexpr std::uint8_t TDisconnectReq = 0x44;
    static constexpr std::uint8_t TDataConnectedReq = 0x41;
    static constexpr std::uint8_t TDataConnectedInd = 0x89;
    static constexpr std::uint8_t PeiSwitchReq = 0xA9;
    static constexpr std::uint8_t PeiIdentifyReq = 0xA7;
    static constexpr std::uint16_t MemoryWrite = 0x280;
    static constexpr std::uint16_t PropertyWrite = 0x3D7;
    static constexpr std::uint16_t Restart = 0x380;
    static constexpr std::uint8_t LoadStateControl = 5;

    std::atomic<std::uint16_t> maskVersion{0x0025};
    std::atomic<bool> acceptConnect{true};
    /// Requests with this APCI get no T_Data_Connected.con (-1: every request is confirmed).
    std::atomic<int> unconfirmedApci{-1};
    /// The response overtakes the confirmation of its request.
    std::atomic<bool> indicationFirst{false};
    /// Reads of a denied address are answered with count 0 (access denied).
    SimulatedMemory memory;

    void setProperty(std::uint8_t objectIndex, std::uint8_t propertyId, std::vector<std::uint8_t> value,
                     Write mode = Write::Stores);
    std::vector<std::uint8_t> property(std::uint8_t objectIndex, std::uint8_t propertyId) const;
    /// The data of the answer to a load event instead of the state the event leads to; no
    /// octets make a negative answer (no elements).
    void answerLoadEvent(std::uint8_t event, std::vector<std::uint8_t> answer);
    std::uint8_t loadState(std::uint8_t objectIndex) const;
    /// The last PEI_Switch.req as it arrived (empty before the first).
    std::vector<std::uint8_t> peiSwitch() const;

    bool onSent(const std::vector<std::uint8_t>& wire, const SimulatedAnswer& answer) override;

    /// The APCI of a T_Data_Connected telegram in EMI2 form, without the data bits of a short
    /// APCI; -1 for anything else.
    static int apciOf(const std::vector<std::uint8_t>& wire);

private:
    struct Property
    {
        std::vector<std::uint8_t> value;
        Write mode = Write::Stores;
    };

    /// The response to a service request (empty when the service has none); under the lock.
    std::vector<std::uint8_t> respondUnsafe(std::uint16_t apci, std::uint8_t apciData,
                                            const std::vector<std::uint8_t>& payload);
    std::vector<std::uint8_t> propertyWriteUnsafe(const std::vector<std::uint8_t>& payload);

    mutable std::mutex _mutex;
    std::map<std::pair<std::uint8_t, std::uint8_t>, Property> _properties;
    std::map<std::uint8_t, std::vector<std::uint8_t>> _loadAnswers;
    std::map<std::uint8_t, std::uint8_t> _loadStates;
    std::vector<std::uint8_t> _peiSwitch;
};

} // namespace tarvo::test
