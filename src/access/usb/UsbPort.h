#pragma once

#include "access/core/KnxPort.h"
#include "io/usbhid/platform/UsbVendors.h"

#include <Poco/Message.h>
#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Poco {
class Logger;
}

namespace tarvo::access {

class UsbPortTransport;

/// The KNX port of a KNX USB interface: a KnxPort whose transport is a UsbPortTransport
/// over the hiddev driver. Telegrams travel in the interface's EMI form as KNX USB tunnel
/// transfers; the interface's own state (supported and active EMI type, mask version, bus
/// connection, manufacturer code) is read and written with the device-feature service.
///
/// The transport is created by each open and released by each close; while one is bound
/// the port counts as open. Its notifications are synchronous: the received-packet
/// handlers run on the transport's receive worker.
class UsbPort : public KnxPort
{
public:
    static const std::string& ConnectorTypeLabel;
    static const std::string& KnxUsbIndex;
    static const std::string& UsbVendorId;
    static const std::string& UsbProductId;
    static const std::string& UsbManufacturerString;
    static const std::string& UsbProductString;
    static const std::string& UsbSerialNumberString;

    /// Interfaces whose device-feature answers take longer than the usual second.
    static const std::vector<io::usb::UsbVendors::Device>& SlowFeatureInterfaces;

    /// Identifiers of the device-feature service.
    enum Feature : std::uint8_t
    {
        FeatureSupportedEmiTypes = 1,
        FeatureMaskVersion = 2,
        FeatureBusConnectionState = 3,
        FeatureManufacturerCode = 4,
        FeatureActiveEmiType = 5
    };

    UsbPort();
    ~UsbPort() override;

    using KnxPort::open;
    /// Opens the interface at this position of the list of found interfaces (from 0).
    void open(int index);

    unsigned int getUsbIndex() const;
    // Cached in the properties; the open transport answers the first read.
    unsigned int getUsbVendorId();
    unsigned int getUsbProductId();
    std::string getUsbManufacturerString();
    std::string getUsbProductString();
    std::string getUsbSerialNumberString();

    /// "USB<n>" (n counted from 1), with media and individual address once both are known.
    /// Built from the cached properties only: it is asked on the receive path.
    std::string getDescription() const override;

    bool isEnumerable() const override;
    bool isSideEffectFreeEnumerable() const override;

    /// Binds the transport: its three signals to this port, its signals switched on.
    void setTransport(std::shared_ptr<UsbPortTransport> transport);
    /// Poco::NullPointerException "transport_" while none is bound.
    std::shared_ptr<UsbPortTransport> getTransport() const;

    // Device-feature service

    /// Device Feature Get: `value` becomes the feature's value (left untouched while no
    /// transport is bound). Poco::TimeoutException without an answer in time;
    /// AccessPortException "Unexpected Feature Response" for an answer to another feature.
    void readFeature(std::uint8_t feature, std::vector<std::uint8_t>& value);
    void sendGetFeature(std::uint8_t feature);
    /// Device Feature Set of the feature id followed by its value; no answer is awaited.
    void sendSetFeature(const std::vector<std::uint8_t>& body);
    /// Feature 1 as a big-endian number.
    std::uint16_t readFeatureSuppEmiType();
    void readBusState();
    /// readBusState, a failure only logged.
    void tryReadBusState();
    /// Milliseconds a feature read waits for its answer.
    unsigned int getFeatureRequestTimeout();

    // Transport handlers (the received ones run on the transport's receive worker)

    void onRxPacket(std::shared_ptr<connector::Packet> packet);
    void onTxPacket(std::shared_ptr<connector::Packet> packet);
    void onEvent(unsigned long event);
    void onFeatureInfo(std::uint8_t feature, const std::vector<std::uint8_t>& value);

    /// The cEMI telegram in the interface's EMI form, as tunnel reports to the transport;
    /// then reported as sent (in cEMI form).
    void sendKnxToBus(const std::shared_ptr<KnxPacket>& packet);

    /// The interface's EMI id of a protocol code and back (1 EMI1, 4 cEMI, 16 none);
    /// anything else is UnsupportedProtocolException (0x1004), raised as the port's error.
    std::uint8_t convertEmiTypeToInterfaceFormat(unsigned int protocol);
    unsigned int convertEmiTypeToInternalFormat(std::uint8_t emiType);
    /// EMI1 and cEMI of the interface's bit set; this port does not speak EMI2.
    static unsigned int convertSupportedProtocolsToInternalFormat(unsigned int emiTypes);

    /// Appends one 64-octet report per piece of the body: protocol id 1 with the interface's
    /// EMI id for a telegram, 15 with a service id for a device-feature message.
    /// RangeException for a body longer than UsbPortTransport::MaxBody, which no receiver could
    /// take and whose sequence numbers would run out.
    static void createReports(std::vector<std::shared_ptr<TransportPacket>>& reports,
                              const std::vector<std::uint8_t>& body, std::uint8_t protocolId, std::uint8_t emiId);

protected:
    void resetPropertiesImpl() override;
    void enumerateImpl(std::vector<utility::PropertyCollection>& out) override;
    void openImpl() override;
    void closeImpl() override;
    bool isOpenImpl() const override;
    void txImpl(std::shared_ptr<connector::Packet> packet) override;
    unsigned int getManufacturerIdImpl() override;
    unsigned int readSupportedProtocolsImpl() override;
    void writeProtocolImpl(unsigned int protocol) override;
    unsigned int readProtocolImpl() override;
    unsigned int readSupportedLayersImpl() override;
    unsigned int readMaskVersionImpl() override;

private:
    static Poco::Logger& logger();

    void initUsbPortProperties();
    /// Tunnel reports of an already converted telegram to the transport, then the cEMI
    /// telegram reported as sent.
    void transmit(const std::shared_ptr<KnxPacket>& converted, const std::shared_ptr<KnxPacket>& telegram);
    void sendFeature(std::uint8_t service, const std::vector<std::uint8_t>& body);
    /// The first two octets of a feature value, big-endian.
    std::uint16_t readFeatureWord(std::uint8_t feature);
    /// readFeatureWord, or nothing when it fails; the failure is logged at `priority` as
    /// "Read {what} via 'Device Feature Get' failed: {error}; -> {fallback}".
    std::optional<std::uint16_t> tryReadFeatureWord(std::uint8_t feature, const char* what, const char* fallback,
                                                    Poco::Message::Priority priority);
    /// Disconnects, closes and releases the bound transport.
    void releaseTransport();

    // Read by senders and feature readers on their own threads while open or close
    // replaces it, so always accessed atomically.
    std::shared_ptr<UsbPortTransport> _transport;
    boost::signals2::scoped_connection _rxConnection;
    boost::signals2::scoped_connection _txConnection;
    boost::signals2::scoped_connection _transportEventConnection;
};

} // namespace tarvo::access
