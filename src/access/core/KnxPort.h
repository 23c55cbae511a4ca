#pragma once

#include "access/core/AccessPort.h"
#include "access/ldm/LocalDeviceManager.h"

#include <boost/signals2/connection.hpp>

#include <Poco/Mutex.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace Poco {
class Logger;
namespace Dynamic {
class Var;
}
} // namespace Poco

namespace tarvo::connector {
class ScopedQueueConnectorRxQueue;
}

namespace tarvo::stack {
class KnxStack;
}

namespace tarvo::access {

class KnxPacket;
class TransportPacket;

/// The abstract base of every port that reaches a KNX bus through an interface: an access
/// port whose layer chain is a KnxStack and that owns the local device management of its
/// interface.
///
/// Interface settings are cached in the port's properties: a getter asks the interface only
/// when its property is empty, a setter writes the interface first and then stores the value.
class KnxPort : public AccessPort
{
public:
    static const std::string& ConnectorTypeLabel;
    static const std::string& LDataConfirmTimeout;
    static const std::string& LazyConfirm;
    static const std::string& AutoReinitializeAfterReset;
    static const std::string& FilterRfDomainAddress;
    static const std::string& KnxBusState;
    static const std::string& RouteTransportPacket;
    static const std::string& KeyringId;
    static const std::string& SupportedProtocols;
    static const std::string& Protocol;
    static const std::string& SupportedLayers;
    static const std::string& Layer;
    static const std::string& IsTLLSupported;
    static const std::string& MaskVersion;
    static const std::string& MediaTypes;
    static const std::string& IndividualAddress;
    static const std::string& PlDomainAddress;
    static const std::string& RfDomainAddress;
    static const std::string& SerialNumber;
    static const std::string& ManufacturerId;
    static const std::string& ProgrammingMode;
    static const std::string& MaxApduLength;
    static const std::string& UseDataSec;

    struct KnxBusStates
    {
        enum State : unsigned int
        {
            Unknown = 0,
            Disconnected = 1,
            Connected = 2
        };
    };

    /// Event codes a KNX port raises besides those of every connector.
    enum KnxEvent : unsigned long
    {
        EventConnectionTerminated = 5,
        EventBusConnected = 6,
        EventBusDisconnected = 7,
        EventLocalReset = 8,
        EventTelegramReceived = 9,
        EventConfirmReceived = 10,
        EventConfirmTimeout = 11,
        EventConnectIndication = 13,
        EventDisconnectIndication = 14
    };

    /// The standard maximum APDU length every KNX device supports.
    static constexpr unsigned int StandardMaxApduLength = 15;

    ~KnxPort() override;

    LocalDeviceManager& getLocalDeviceManager();
    const LocalDeviceManager& getLocalDeviceManager() const;
    /// The chain as a KnxStack (null if it is of another class).
    std::shared_ptr<stack::KnxStack> getKnxStack();
    std::shared_ptr<const stack::KnxStack> getKnxStack() const;

    // Connector hooks

    void writeProperty(const std::string& key, const Poco::Dynamic::Var& value) override;
    void getPersistentPropertyKeys(std::set<std::string>& keys) const override;
    /// RF domain filter, queues, signals and chain, then the reset, connect and disconnect
    /// indications.
    void routeRx(std::shared_ptr<connector::Packet> packet) override;
    virtual void removeSecrets();

    // Plain settings

    void setLDataConfirmTimeout(unsigned int milliseconds);
    unsigned int getLDataConfirmTimeout() const;
    void setLazyConfirm(bool on);
    bool isLazyConfirm() const;
    void setFilterRfDomainAddress(bool on);
    bool isFilterRfDomainAddressEnabled() const;
    void setRouteTransportPacket(bool on);
    bool isRouteTransportPacketEnabled() const;
    /// True connects the reset handler (replacing an existing connection), false disconnects it.
    void setAutoReinitializeAfterReset(bool on);
    bool isAutoReinitializeAfterReset() const;
    void connectEventSignal();
    void disconnectEventSignal();
    /// The port's handler on its own event signal (connected by the constructor and by
    /// setAutoReinitializeAfterReset(true)): a local reset starts the re-initialisation on a thread
    /// of its own when none runs; every other event is ignored.
    void onEvent(unsigned long event);

    unsigned int getKnxBusState() const;
    /// Stores a changed state and raises event 6 or 7 for it (nothing for unknown).
    void notifyBusState(KnxBusStates::State state);

    void setKeyringId(const std::string& id);
    std::string getKeyringId() const;
    /// updateSecrets(getKeyringId()); failures are dropped.
    void updateSecrets();

    // Protocol and layer

    static bool isProtocolSupported(unsigned int supported, unsigned int protocol);
    static bool isLayerSupported(unsigned int supported, unsigned int layer);
    bool isProtocolSupported(unsigned int protocol);
    bool isLayerSupported(unsigned int layer);
    unsigned int getPreferredProtocol(unsigned int supported) const;
    unsigned int getPreferredLayer(unsigned int supported) const;

    unsigned int getSupportedProtocols();
    unsigned int getProtocol();
    void setProtocol(unsigned int protocol);
    void setPreferredProtocol();
    unsigned int getSupportedLayers();
    /// 0 (and nothing cached) while the protocol is not cEMI and no layer was set.
    unsigned int getLayer();
    void setLayer(unsigned int layer);
    void setPreferredLayer();
    bool isLocalTransportLayerSupported();
    void enableLocalTransportLayer(bool on);

    // Cached interface values

    unsigned int getMaskVersion();
    std::string getMaskVersionString();
    unsigned short getMediaTypes();
    std::string getMediaTypesString();
    unsigned int getIndividualAddress();
    void setIndividualAddress(unsigned int address);
    unsigned int getPlDomainAddress();
    void setPlDomainAddress(unsigned int address);
    /// The 6 octets, a copy of the cached value: no reference into the properties leaves
    /// their lock.
    std::vector<std::uint8_t> getRfDomainAddress();
    void setRfDomainAddress(const std::vector<std::uint8_t>& address);
    /// The 6 octets, a copy of the cached value.
    std::vector<std::uint8_t> getSerialNumber();
    void setSerialNumber(const std::vector<std::uint8_t>& serialNumber);
    unsigned int getManufacturerId();
    void setManufacturerId(unsigned int id);
    /// Always asks the interface.
    bool isProgrammingModeOn();
    void setProgrammingMode(bool on);
    unsigned int getMaxApduLength();

    void tryResetErrorFlags();
    void tryResetAddressTableLength();

    // Telegram path

    /// The cEMI telegram in the interface's form (the same packet on cEMI).
    std::shared_ptr<KnxPacket> wrapToInterfaceEmiFormat(const std::shared_ptr<KnxPacket>& packet);
    /// The interface's telegram in cEMI form (the same packet on cEMI).
    std::shared_ptr<KnxPacket> wrapFromInterfaceEmiFormat(const std::shared_ptr<KnxPacket>& packet, bool logErrors);
    /// Waits for the interface's confirmation of a sent L_Data.req or L_Raw.req.
    void waitConfirm(connector::ScopedQueueConnectorRxQueue& queue, const std::shared_ptr<KnxPacket>& packet);
    void routeTransportPacketTx(std::shared_ptr<TransportPacket> packet);
    void routeTransportPacketRx(std::shared_ptr<TransportPacket> packet);

protected:
    /// With the local device management of LocalDeviceManager::defaultCreators().
    KnxPort();
    /// With the local device management implementations to use for each protocol.
    explicit KnxPort(LocalDeviceManager::Creators creators);

    /// The sending steps of a port with a confirming interface: a private queue registered
    /// before anything goes out, the telegram in interface form handed to `transmit`, then
    /// the confirmation wait. Packets that are no telegram are not sent.
    void sendWithConfirm(const std::shared_ptr<connector::Packet>& packet,
                         const std::function<void(const std::shared_ptr<KnxPacket>&)>& transmit);

    /// Waits for a re-initialisation after a reset that is under way and starts none after
    /// it. The re-initialisation calls the port's own operations, so the destructor of a
    /// subclass that overrides them calls this first; ~KnxPort calls it too.
    void stopReinitialization();

    /// The first step of a subclass's destructor: stopReinitialization(), then close(); every
    /// error is dropped. The destructor then releases what the workers' callbacks still use
    /// and stops the workers itself.
    void stopReinitializationAndClose() noexcept;

    /// Starts the thread of a re-initialisation after a reset with the body it is given. A port
    /// starts a std::thread; a test puts a starter in its place that fails as a thread start can.
    /// Set before the first reset.
    using ReinitializationStarter = std::function<std::thread(std::function<void()>)>;
    void setReinitializationStarter(ReinitializationStarter starter);

    /// The value under the key; when the key is empty, `read()` asks the interface and its
    /// answer is stored first. Numbers and texts are converted to T, other values (lists of
    /// addresses or octets) are taken as they are stored.
    template <typename T, typename Read>
    T cached(const std::string& key, Read read);

    void resetPropertiesImpl() override;
    void openImpl() override;
    void reinitializeAfterResetImpl() override;
    void setPreferredSettingsImpl() override;

    virtual bool isLocalTransportLayerSupportedImpl();
    virtual void enableLocalTransportLayerImpl(bool on);
    virtual unsigned int getMaskVersionImpl();
    virtual unsigned int getMediaTypesImpl();
    virtual void setIndividualAddressImpl(unsigned int address);
    virtual unsigned int getIndividualAddressImpl();
    virtual void setPlDomainAddressImpl(unsigned int address);
    virtual unsigned int getPlDomainAddressImpl();
    virtual void setRfDomainAddressImpl(const Poco::Dynamic::Var& address);
    virtual void getRfDomainAddressImpl(std::vector<std::uint8_t>& address);
    virtual void setSerialNumberImpl(const Poco::Dynamic::Var& serialNumber);
    virtual void getSerialNumberImpl(std::vector<std::uint8_t>& serialNumber);
    virtual void setManufacturerIdImpl(unsigned int id);
    virtual unsigned int getManufacturerIdImpl();
    virtual void setProgrammingModeImpl(bool on);
    virtual bool isProgrammingModeOnImpl();
    virtual unsigned int getMaxApduLengthImpl();

public:
    /// Hands the keyring's secrets to the port; the base does nothing.
    virtual void updateSecrets(const std::string& keyringId);

protected:
    // The interface's protocols, layers, media types and mask version. The first four have no
    // base form (Poco::NotImplementedException); the base writes and reads the layer and reads the
    // media types and mask version through the local device management.
    virtual unsigned int readSupportedProtocolsImpl();
    virtual void writeProtocolImpl(unsigned int protocol);
    virtual unsigned int readProtocolImpl();
    virtual unsigned int readSupportedLayersImpl();
    virtual unsigned int writeLayerImpl(unsigned int layer);
    virtual unsigned int readLayerImpl();
    virtual unsigned int readMediaTypesImpl();
    virtual unsigned int readMaskVersionImpl();

private:
    static Poco::Logger& knxPortLogger();

    /// The value under the key, or `fallback` when the key is absent or holds an empty value.
    /// The receive route reads its settings this way: a setting someone emptied must not make
    /// the interface's receive thread fail.
    template <typename T>
    T valueOr(const std::string& key, T fallback) const;

    void initKnxPortProperties();
    /// The body of the re-initialisation thread: the connector's reinitializeAfterReset(), its
    /// failure logged, then the port is ready for the next reset.
    void runReinitialization();
    void buildProtocolAndLayerEnums();
    unsigned int getMediaTypesFromMaskVersion();

    LocalDeviceManager _localDeviceManager;
    Poco::FastMutex _busStateMutex;
    std::atomic<bool> _readyToReinitialize{true};
    std::atomic<unsigned int> _savedLayer{0};
    std::mutex _reinitMutex; // guards the three below
    bool _reinitStopped = false;
    std::thread _reinitThread;
    ReinitializationStarter _startReinitialization = [](std::function<void()> body) {
        return std::thread(std::move(body));
    };
    boost::signals2::scoped_connection _eventConnection;
};

template <typename T, typename Read>
T KnxPort::cached(const std::string& key, Read read)
{
    if (!isEmpty(key))
    {
        if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string>)
            return getProperty(key).convert<T>();
        else
            return getProperty(key).extract<T>();
    }
    T value = static_cast<T>(read());
    setProperty(key, value);
    return value;
}

template <typename T>
T KnxPort::valueOr(const std::string& key, T fallback) const
{
    const Poco::Dynamic::Var value = getProperty(key, Poco::Dynamic::Var());
    return value.isEmpty() ? fallback : value.convert<T>();
}

} // namespace tarvo::access
