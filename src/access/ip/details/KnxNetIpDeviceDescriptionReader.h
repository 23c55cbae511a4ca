#pragma once

#include "access/ip/details/KnxNetIpDevice.h"

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvo::frame::knxnetip {
class Hpai;
class KnxNetIpFrame;
} // namespace tarvo::frame::knxnetip

namespace tarvo::access {

/// Asks one KNXnet/IP server over UDP for its self-description and fills a KnxNetIpDevice
/// from the answers: a DESCRIPTION_REQUEST and, for a server of core version 2 or later, an
/// extended description (a SEARCH_REQUEST_EXTENDED straight to the server asking for the
/// secured service families and the tunnelling information). Each answer is awaited up to 4 s,
/// three attempts per kind; each attempt reads one datagram, from whichever address it comes
/// (a server with several addresses answers from any of them), and anything but the expected
/// answer costs the attempt. Runs on the caller's thread; one caller at a time.
///
/// Log records go to "knx.access.KnxNetIpDeviceDescriptionReader".
class KnxNetIpDeviceDescriptionReader
{
public:
    /// Binds to any local address.
    KnxNetIpDeviceDescriptionReader();
    explicit KnxNetIpDeviceDescriptionReader(const std::string& localInterfaceAddress);
    /// Closes the socket; errors of that are ignored.
    ~KnxNetIpDeviceDescriptionReader();
    KnxNetIpDeviceDescriptionReader(const KnxNetIpDeviceDescriptionReader&) = delete;
    KnxNetIpDeviceDescriptionReader& operator=(const KnxNetIpDeviceDescriptionReader&) = delete;

    /// With route back on, our endpoint in both requests is the local interface address with
    /// port 0 (a server behind address translation answers the sender); otherwise the socket's
    /// bound address and port.
    void enableUseRouteBack(bool routeBack) { _routeBack = routeBack; }

    /// Stores the local interface address and route back, then readAllDescriptions. The
    /// record lives in the reader until its next read.
    const KnxNetIpDevice& getDescription(const std::string& localInterfaceAddress, const std::string& ipAddress,
                                         unsigned port, bool routeBack);
    /// Description and, where the server speaks core version 2 or later, extended description,
    /// from a default record. Poco::Exception "No answer from device (...)" after three failed
    /// attempts; a failing bind is not retried.
    const KnxNetIpDevice& readAllDescriptions(const std::string& ipAddress, unsigned port);
    /// Only the extended description, from a default record.
    const KnxNetIpDevice& readExtendedDescription(const std::string& ipAddress, unsigned port);
    /// Only the extended description, from a copy of the record; the server is the record's
    /// control endpoint.
    const KnxNetIpDevice& readExtendedDescription(const KnxNetIpDevice& device);

    /// True for a server of core version 2 or later: one that answers the extended description.
    static bool hasExtendedDescription(const KnxNetIpDevice& device);

private:
    void setServer(const std::string& ipAddress, unsigned port);
    /// The extended description of the stored server onto the current record.
    void readExtendedDescription();
    /// Runs the attempt up to three times; after each failed one logs the warning with the
    /// number of failures so far; after the third throws finalText.
    static void attempt(const std::function<void()>& step, const char* warning, const char* finalText);

    void initializeSocket();
    frame::knxnetip::Hpai ourEndpoint() const;
    void sendToServer(const std::vector<std::uint8_t>& frame);
    /// One answer of the server of the service type into frame, within 4 s.
    void waitForResponseFrame(frame::knxnetip::KnxNetIpFrame& frame, std::uint16_t serviceType);
    void fillDeviceDescription(const frame::knxnetip::KnxNetIpFrame& frame);

    Poco::Net::DatagramSocket _socket;
    std::string _localInterfaceAddress;
    std::string _remoteAddress;
    unsigned short _remotePort = 0;
    Poco::Net::SocketAddress _server;
    bool _routeBack = false;
    KnxNetIpDevice _device;
};

} // namespace tarvo::access
