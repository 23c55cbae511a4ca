#pragma once

#include "access/core/KnxPort.h"

#include <Poco/Timestamp.h>
#include <boost/signals2/connection.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Poco {
class Logger;
}

namespace tarvo::frame::knx {
class LPDU;
}

namespace tarvo::frame::knxnetip {
class KnxNetIpFrame;
}

namespace tarvo::access {

class KnxNetIpPacket;
class KnxNetIpRoutingChannel;

/// The KNX port for KNXnet/IP routing: cEMI telegrams with every router and routing device on one
/// IPv4 multicast group, without a connection. On the way out each telegram is paced (the delay
/// time after the previous transmission ended), adapted into an L_Data.ind (auto adapt), wrapped
/// into a ROUTING_INDICATION or ROUTING_SYSTEM_BROADCAST and multicast through the main channel;
/// once the channel has seen its datagram come back the port routes an L_Data.con of it itself.
/// On the way in, routing indications that pass the receive filter and every system broadcast
/// become cEMI packets of the port, handled on the notification worker of the channel that
/// received them.
///
/// The main channel serves the configured group; a second, receive-only channel serves the
/// system-setup group "224.0.23.12" when the configured group is another one. Secure routing is
/// not provided: an open with the secure flag set fails, and secured frames from the network fail
/// with "Security is not supported" (AccessPortException 4096).
///
/// Sends are serialised by the port's transmit mutex, which the open and the close take too.
class RoutingPort : public KnxPort
{
public:
    static const std::string& ConnectorTypeLabel;
    static const std::string& MulticastAddress;
    static const std::string& NetworkInterfaceAddress;
    static const std::string& TimeToLive;
    static const std::string& FilterDestination;
    static const std::string& AutoAdapt;
    static const std::string& DelayTime;
    static const std::string& IsSecure;
    static const std::string& BackboneKey;
    static const std::string& NumberOfRoutingDevices;

    static const std::string& DefaultMulticastAddress;
    static const std::string& DefaultNetworkInterface;
    static constexpr unsigned int DefaultIndividualAddress = 0xFF12;
    static constexpr unsigned int DefaultTimeToLive = 16;
    static constexpr unsigned int DefaultDelayTime = 20;
    static constexpr unsigned int MaxApduLengthValue = 254;
    /// The maker's manufacturer code, most significant octet first, then four fixed octets.
    static const std::vector<std::uint8_t>& DefaultSerialNumber;
    /// What the backbone key holds while none is set: 16 octets that carry no key.
    static const std::vector<std::uint8_t>& BackboneKeyPlaceholder;

    /// The service types of the frames the port sends: ROUTING_INDICATION and
    /// ROUTING_SYSTEM_BROADCAST.
    static constexpr std::uint16_t RoutingIndication = 0x0530;
    static constexpr std::uint16_t RoutingSystemBroadcast = 0x0533;

    RoutingPort();
    ~RoutingPort() override;

    using KnxPort::open;
    /// Stores both texts unchecked, then opens.
    void open(const std::string& multicastAddress, const std::string& networkInterface);

    /// "{group} on {interface}", with " ({n} x)" when a routing-device count is stored.
    std::string getDescription() const override;
    void writeProperty(const std::string& key, const Poco::Dynamic::Var& value) override;
    void getPersistentPropertyKeys(std::set<std::string>& keys) const override;
    bool isEnumerable() const override;
    bool isSideEffectFreeEnumerable() const override;
    /// Then the backbone key is the placeholder again.
    void removeSecrets() override;
    void updateSecrets(const std::string& keyringId) override;

    // Settings (stored unchecked; the open reads them)

    void setMulticastAddress(const std::string& address);
    std::string getMulticastAddress() const;
    void setNetworkInterface(const std::string& address);
    std::string getNetworkInterface() const;
    void setTimeToLive(unsigned int ttl);
    unsigned int getTimeToLive() const;
    void setDelayTime(unsigned int milliseconds);
    unsigned int getDelayTime() const;
    void setFilterDestination(bool on);
    bool isFilterDestinationEnabled() const;
    void setAutoAdapt(bool on);
    bool isAutoAdapt() const;
    void setSecure(bool on);
    /// Always false: secure routing is not provided.
    bool isSecure() const;
    void setBackboneKey(const std::vector<std::uint8_t>& key);
    std::vector<std::uint8_t> getBackboneKey() const;
    /// Does nothing.
    void sendTimerNotify(unsigned long timer, bool, const std::vector<std::uint8_t>&, unsigned short);

    // Transmit steps

    /// Sleeps until the delay time has passed since the last transmission ended.
    void waitElapsedDelay();
    /// Adapts (auto adapt), wraps and sends the telegram, routes it as sent (as given), then
    /// confirms the adapted telegram.
    void sendPacketToBus(const std::shared_ptr<KnxPacket>& packet);
    void sendToChannel(const std::vector<std::uint8_t>& frame);
    /// L_Data.req, L_Data.ind and L_Raw.req as L_Data.ind with the repeat flag set and source 0
    /// replaced by the port's individual address; any other telegram, and one that does not
    /// decode, unchanged.
    std::shared_ptr<KnxPacket> createAdaptedTelegram(const std::shared_ptr<KnxPacket>& packet);
    /// The telegram in a KNXnet/IP frame of routingServiceType.
    std::shared_ptr<KnxNetIpPacket> wrapKnxPacket(const std::shared_ptr<KnxPacket>& packet);
    /// RoutingSystemBroadcast for system broadcasts, RoutingIndication otherwise.
    static std::uint16_t routingServiceType(const std::vector<std::uint8_t>& cemi);
    /// An L_Data.ind routed back as L_Data.con (repeat flag set); nothing for other telegrams.
    void routeDummyConfirm(const std::shared_ptr<KnxPacket>& packet);

    // Receive steps

    void onRcvdPacket(const std::shared_ptr<connector::Packet>& packet);
    void onRcvdRoutingIndication(frame::knxnetip::KnxNetIpFrame& frame);
    void onRcvdRoutingSystemBroadcast(frame::knxnetip::KnxNetIpFrame& frame);
    [[noreturn]] void onRcvdSecureWrapper(frame::knxnetip::KnxNetIpFrame& frame);
    [[noreturn]] void onRcvdTimerNotify(frame::knxnetip::KnxNetIpFrame& frame);
    /// In raw mode everything; in the link layer valid L_Data.inds whose control field 1 is an
    /// ordinary (not system) broadcast without acknowledge request and confirm flag, and whose
    /// destination passes shouldRouteDestinationAddress.
    bool shouldRoute(const std::shared_ptr<KnxPacket>& packet);
    /// Group and broadcast destinations, the port's individual address, or anything with the
    /// destination filter off.
    bool shouldRouteDestinationAddress(const frame::knx::LPDU& telegram) const;

protected:
    void resetPropertiesImpl() override;
    void openImpl() override;
    void closeImpl() override;
    bool isOpenImpl() const override;
    void txImpl(std::shared_ptr<connector::Packet> packet) override;
    void setIndividualAddressImpl(unsigned int address) override;
    void setSerialNumberImpl(const Poco::Dynamic::Var& serialNumber) override;
    void getSerialNumberImpl(std::vector<std::uint8_t>& serialNumber) override;
    void setManufacturerIdImpl(unsigned int id) override;
    unsigned int getManufacturerIdImpl() override;
    unsigned int getMaxApduLengthImpl() override;
    unsigned int readSupportedProtocolsImpl() override;
    void writeProtocolImpl(unsigned int protocol) override;
    unsigned int readProtocolImpl() override;
    unsigned int readSupportedLayersImpl() override;
    unsigned int writeLayerImpl(unsigned int layer) override;
    unsigned int readLayerImpl() override;
    /// Lists the routing groups found (RoutingPortEnumerator).
    void enumerateImpl(std::vector<utility::PropertyCollection>& out) override;

private:
    static Poco::Logger& logger();

    void setRoutingPortPropertyMeta();
    /// The wildcard address as the first up, non-loopback, multicast IPv4 interface's address.
    std::string chooseInterface(const std::string& configured);
    std::unique_ptr<KnxNetIpRoutingChannel> openChannel(const std::string& group, const std::string& networkInterface,
                                                        unsigned int ttl, bool systemSetup,
                                                        boost::signals2::scoped_connection& rx,
                                                        boost::signals2::scoped_connection& events);
    void deleteChannels();

    std::atomic<bool> _open{false};
    std::mutex _transmitMutex; // serialises sends; guards the channels and the last transmission time
    Poco::Timestamp _lastTransmission;
    std::unique_ptr<KnxNetIpRoutingChannel> _mainChannel;
    std::unique_ptr<KnxNetIpRoutingChannel> _systemSetupChannel;
    boost::signals2::scoped_connection _mainRx;
    boost::signals2::scoped_connection _systemSetupRx;
    boost::signals2::scoped_connection _mainEvents;
    boost::signals2::scoped_connection _systemSetupEvents;
};

} // namespace tarvo::access
