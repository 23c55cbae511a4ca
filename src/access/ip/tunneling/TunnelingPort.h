#pragma once

#include "access/core/KnxPort.h"
#include "access/ip/tunneling/details/DeviceConfigurationConnector.h"
#include "access/ip/tunneling/details/TunnelingConnector.h"

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Poco {
class Logger;
}

namespace tarvo::frame::knxnetip {
class TunnelingFeatureBody;
}

namespace tarvo::access {

/// The KNX port of a KNXnet/IP tunnelling server, over UDP or TCP. It owns two connections
/// to the server: the tunnel connection, which carries every telegram to and from the bus and
/// whose logical connection decides whether the port counts as open, and the device-management
/// connection, which is opened by the first cEMI local-management or local transport-layer
/// telegram and releases its channel again when idle.
///
/// Settings and the values read back from the server live in the port's properties (keys
/// below). Each open reads the server's description first; a server that demands secure
/// tunnelling or secure device management is refused before anything is connected.
///
/// Threads: the handlers of both connections' packets and events run on those connections'
/// notification workers; sending runs on the sender's thread (or the transmit worker).
///
/// Log records go to "knx.access.TunnelingPort". The password and the authentication code
/// are never logged, never handed to the connections, and wiped where they are stored when
/// they are replaced, removed or released with the port.
class TunnelingPort : public KnxPort
{
public:
    static const std::string& ConnectorTypeLabel;
    static const std::string& IpAddress;
    static const std::string& ServerPort;
    static const std::string& NetworkInterfaceAddress;
    static const std::string& RequestedTunnelIndividualAddress;
    static const std::string& TunnelIndividualAddress;
    static const std::string& AdditionalIndividualAddresses;
    static const std::string& MacAddress;
    static const std::string& DeviceName;
    static const std::string& UseNat;
    static const std::string& IsRoutingServiceSupported;
    static const std::string& CoreVersion;
    static const std::string& TunnelingVersion;
    static const std::string& SupportedTransportProtocols;
    static const std::string& TransportProtocol;
    static const std::string& IsSecuritySupported;
    static const std::string& IsTunnelingServiceSecure;
    static const std::string& IsManagementServiceSecure;
    static const std::string& AuthenticationCode;
    static const std::string& Password;
    static const std::string& UserId;
    static const std::string& TunnelingSlots;
    /// The wildcard interface "0.0.0.0": a value, not a key.
    static const std::string& DefaultNetworkInterface;

    /// Status bits of a tunnelling slot (lower 16 bits of a TunnelingSlots entry).
    enum SlotStatus : unsigned int
    {
        SlotFree = 0x01,
        SlotAuthorised = 0x02,
        SlotUsable = 0x04
    };

    TunnelingPort();
    /// Closes the port (errors ignored) and wipes the stored credentials.
    ~TunnelingPort() override;

    using KnxPort::open;
    /// Stores address, interface and layer, then opens.
    void open(const std::string& ipAddress, const std::string& networkInterface, unsigned int layer);
    /// Closes both connections also when the tunnel was lost already (the base then skips
    /// the close sequence).
    void close() override;

    // Settings

    void setIpAddress(const std::string& address);
    std::string getIpAddress() const;
    void setServerPort(unsigned short port);
    unsigned short getServerPort() const;
    void setNetworkInterface(const std::string& address);
    std::string getNetworkInterface() const;
    void setUseNatMode(bool on);
    bool isNatModeUsed() const;
    /// Not checked.
    void setTransportProtocol(unsigned int protocol);
    unsigned int getTransportProtocol() const;
    unsigned int getSupportedTransportProtocols() const;
    /// False for 0; otherwise whether every bit of protocol is in the supported set.
    bool isTransportProtocolSupported(unsigned int protocol) const;
    /// Stored only (the earlier text wiped); there are no getters.
    void setPassword(const std::string& password);
    void setAuthenticationCode(const std::string& code);
    void setUserId(unsigned char id);
    unsigned char getUserId() const;
    bool isSecuritySupported() const;
    bool isTunnelingServiceSecure() const;
    bool isManagementServiceSecure() const;
    std::vector<Poco::UInt32> getTunnelingSlots() const;
    /// The keyring id, then the authentication code and the password become empty (wiped).
    void removeSecrets() override;
    void getPersistentPropertyKeys(std::set<std::string>& keys) const override;

    /// The construction values, metadata, flag texts, transport enumeration and help text.
    static void setTunnelingPortPropertyMeta(utility::PropertyCollection& properties);
    /// The enumeration of the transport protocol key from the supported set: UDP when the set
    /// is 0 or has bit 0, TCP when it has bit 1.
    static void setTransportProtocolEnumValues(utility::PropertyCollection& properties);

    /// Reads the server's description (interface, address, port, NAT mode as route back) into
    /// the properties; a bus state the server reports is announced as event 6 or 7.
    void readPropertiesViaDeviceDescription();

    // Interface management

    unsigned short getTunnelIndividualAddress();
    void setTunnelIndividualAddress(unsigned short address);
    std::vector<unsigned short> getAdditionalIndividualAddresses();
    void setAdditionalIndividualAddresses(const std::vector<unsigned short>& addresses);
    std::string getDeviceName();
    void setDeviceName(const std::string& name);
    std::vector<std::uint8_t> getMacAddress();

    void writeProperty(const std::string& key, const Poco::Dynamic::Var& value) override;
    /// "<ip> (<tunnel address>) <device name>", "<ip> <device name>" or "<ip>".
    std::string getDescription() const override;

    bool isEnumerable() const override;
    bool isSideEffectFreeEnumerable() const override;
    void updateSecrets(const std::string& keyringId) override;

    // Telegram path and handlers

    /// Local management and local transport-layer telegrams over the management connection
    /// (opened on demand), all others over the tunnel; then reported as sent by the port.
    void sendPacketToBus(std::shared_ptr<KnxPacket> packet);
    /// One packet that the connection `from` signals. A TUNNELLING_FEATURE_INFO counts only
    /// when that connection would accept it too: received, a well-formed datagram of an
    /// accepted version, and its channel id the connection's own.
    void onPacket(std::shared_ptr<connector::Packet> packet, int direction, const KnxNetIpConnector& from);
    void onTunnEvent(unsigned long event);
    void onMgmtEvent(unsigned long event);
    void onTunnelingFeatureInfo(const frame::knxnetip::TunnelingFeatureBody& body);
    /// Tunnelling version greater than 1.
    bool isFeatureServiceSupported() const;

    TunnelingConnector& getTunnelConnection() { return _tunnel; }
    DeviceConfigurationConnector& getManagementConnection() { return _management; }
    /// The protocol times of both connections (tests shorten them).
    void setTimeouts(const KnxNetIpConnector::Timeouts& timeouts);

protected:
    void resetPropertiesImpl() override;
    void enumerateImpl(std::vector<utility::PropertyCollection>& out) override;
    void openImpl() override;
    void closeImpl() override;
    bool isOpenImpl() const override;
    void txImpl(std::shared_ptr<connector::Packet> packet) override;
    void enableLocalTransportLayerImpl(bool on) override;
    void setIndividualAddressImpl(unsigned int address) override;
    unsigned int getIndividualAddressImpl() override;
    void setManufacturerIdImpl(unsigned int id) override;
    unsigned int getManufacturerIdImpl() override;
    void setProgrammingModeImpl(bool on) override;
    bool isProgrammingModeOnImpl() override;
    unsigned int getMaxApduLengthImpl() override;
    unsigned int readSupportedProtocolsImpl() override;
    void writeProtocolImpl(unsigned int protocol) override;
    unsigned int readProtocolImpl() override;
    unsigned int readSupportedLayersImpl() override;
    unsigned int writeLayerImpl(unsigned int layer) override;
    unsigned int readLayerImpl() override;

private:
    /// The interface features this port uses (tunnelling version 2).
    static constexpr knx::InterfaceFeatures FeatureBusState{3};
    static constexpr knx::InterfaceFeatures FeatureManufacturerCode{4};
    static constexpr knx::InterfaceFeatures FeatureIndividualAddress{6};
    static constexpr knx::InterfaceFeatures FeatureMaxApduLength{7};
    static constexpr knx::InterfaceFeatures FeatureInfoEnable{8};

    static Poco::Logger& logger();

    /// Closes the tunnel, then the management connection, errors ignored.
    void closeConnections() noexcept;
    /// Wipes the stored text of key in place, then stores the new text.
    void replaceSecret(const std::string& key, const std::string& text);
    void wipeSecrets() noexcept;
    /// Overwrites the text stored under key in place; the caller holds the collection's lock.
    void wipeStoredText(const std::string& key) noexcept;
    /// Fails with WriteLocalDeviceMgmtException "<what> is read only when security is enabled".
    void refuseWhenManagementSecure(const char* what) const;
    std::uint16_t readFeatureWord(knx::InterfaceFeatures feature);

    TunnelingConnector _tunnel;
    DeviceConfigurationConnector _management{true};
    boost::signals2::scoped_connection _tunnelPacketConnection;
    boost::signals2::scoped_connection _managementPacketConnection;
    boost::signals2::scoped_connection _tunnelEventConnection;
    boost::signals2::scoped_connection _managementEventConnection;
};

} // namespace tarvo::access
