#pragma once

#include "access/ldm/LocalDeviceManagement.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Poco {
class Logger;
}

namespace tarvo::connector {
class Connector;
}

namespace tarvo::knx {
class AbstractFormatter;
namespace emi2 {
class Abstract_A_PDU;
}
} // namespace tarvo::knx

namespace tarvo::access {

/// Local device management of an EMI2 interface: application-layer services over a transport
/// connection to the interface's own device (T_Connect, T_Data_Connected, T_Disconnect), and
/// the PEI services that switch and identify the interface.
///
/// Telegrams go to the port's own send, not into its layer chain; answers are taken from
/// private receive queues registered before anything is sent, so an indication that overtakes
/// the confirmation of its request is still found. Every answer is awaited 1000 ms.
///
/// An operation that fails once connected still closes the connection, and every write is
/// checked: a property write answered with no elements fails, and the serial number and the
/// manufacturer id are read back.
class LocalDeviceManagementEmi2 : public LocalDeviceManagement
{
public:
    /// How long every answer is awaited, in milliseconds.
    static constexpr unsigned long AnswerTimeout = 1000;

    explicit LocalDeviceManagementEmi2(KnxPort& port);
    ~LocalDeviceManagementEmi2() override;

    // Transport connection (LocalDeviceManagementEmi2.cpp)

    void send(std::shared_ptr<KnxPacket> packet);
    /// The telegram written into a new packet of its size.
    void send(knx::AbstractFormatter& telegram);
    /// The first packet on `queue` that reads into `expected` as valid; TelegramTimeoutException
    /// (4119) with `text` as its message when none came in time.
    std::shared_ptr<KnxPacket> wait(knx::AbstractFormatter& expected, const std::string& text,
                                    connector::Connector& queue, unsigned long timeoutMs);
    std::shared_ptr<KnxPacket> wait_T_Connect_Con(connector::Connector& queue);
    std::shared_ptr<KnxPacket> wait_T_Disconnect_Con(connector::Connector& queue);
    /// Waits for the confirmation or indication carrying the PDU's APCI; the PDU receives it.
    std::shared_ptr<KnxPacket> wait_T_Data_Connected_Con(connector::Connector& queue,
                                                         std::shared_ptr<knx::emi2::Abstract_A_PDU> pdu);
    std::shared_ptr<KnxPacket> wait_T_Data_Connected_Ind(connector::Connector& queue,
                                                         std::shared_ptr<knx::emi2::Abstract_A_PDU> pdu);
    void send_T_Connect_Req();
    void send_T_Disconnect_Req();
    void send_T_Data_Connected_Req(std::shared_ptr<knx::emi2::Abstract_A_PDU> pdu);
    /// send_T_Disconnect_Req; a failure is only logged ("Ignored: ...").
    void tryTDisconnect();

    // Management services (LocalDeviceManagementEmi2Services.cpp)

    /// Element 1 of the property; `data` receives the response's octets.
    void readProperty(std::uint8_t objectIndex, std::uint8_t propertyId, std::vector<std::uint8_t>& data);
    /// Element 1 of the property; WriteLocalDeviceMgmtException (4104) when the response
    /// reports no element written.
    void writeProperty(std::uint8_t objectIndex, std::uint8_t propertyId, const std::vector<std::uint8_t>& data);
    /// InvalidTelegramException (4118) for a response of count 0.
    void readMemory(std::uint16_t address, std::uint8_t count, std::vector<std::uint8_t>& data);
    /// Within load event 1 (loading) and load event 2 (loaded) of the object. When the memory
    /// write fails after loading started, loading is completed again before the error is raised.
    void writeMemory(std::uint16_t address, const std::vector<std::uint8_t>& data, std::uint8_t objectIndex);
    /// Within an open connection: the load event to the object's load state control, whose
    /// answer must report `expectedState`; InvalidTelegramException (4118) otherwise.
    void writeLoadeState(std::uint8_t objectIndex, std::uint8_t loadEvent, std::uint8_t expectedState);
    /// PEI_Switch.req for the link layer (1) or busmonitor (2); no answer is awaited.
    void sendPeiSwitchRequest(unsigned int layer);
    /// PEI_Identify.req, answered by PEI_Identify.con.
    void sendPeiIdentifyRequest();

    // Interface operations (LocalDeviceManagementEmi2Settings.cpp): every one but
    // readMaxApduLength, which keeps the base's 15

    void restart() override;
    TARVO_LOCAL_DEVICE_MANAGEMENT_OVERRIDES

private:
    /// "knx.access.LocalDeviceManagementEmi2".
    static Poco::Logger& logger();

    /// Connects, runs the steps and disconnects, also when a step fails.
    void connected(const std::function<void()>& steps);
};

} // namespace tarvo::access
