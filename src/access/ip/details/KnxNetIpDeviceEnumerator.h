#pragma once

#include "access/ip/details/KnxNetIpDevice.h"
#include "knx/KnxNetIpFrames.h"

#include <Poco/Net/MulticastSocket.h>
#include <Poco/Timespan.h>
#include <Poco/Timestamp.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Poco::Net {
class NetworkInterface;
}


namespace tarvo::access {

/// Finds the KNXnet/IP servers reachable from the local network interfaces: a SEARCH_REQUEST
/// to the system-setup group "224.0.23.12" from each interface, the SEARCH_RESPONSEs as
/// KnxNetIpDevice records in the order they arrive (no de-duplication), and an extended
/// description of every server of core version 2 or later. The search of one interface ends
/// 500 ms after the last valid response. Runs on the caller's thread; one caller at a time.
///
/// Log records go to "knx.access.KnxNetIpDeviceEnumerator".
class KnxNetIpDeviceEnumerator
{
public:
    using Devices = std::vector<KnxNetIpDevice>;

    static constexpr unsigned short DefaultServerPort = 3671;

    KnxNetIpDeviceEnumerator();
    /// Closes the socket; errors of that are ignored.
    ~KnxNetIpDeviceEnumerator();
    KnxNetIpDeviceEnumerator(const KnxNetIpDeviceEnumerator&) = delete;
    KnxNetIpDeviceEnumerator& operator=(const KnxNetIpDeviceEnumerator&) = delete;

    /// The port the search requests of later searches go to.
    void setServerPortNumber(unsigned short port) { _serverPort = port; }
    unsigned short getServerPortNumber() const { return _serverPort; }
    /// The records of the last enumeration.
    const Devices& getDevices() const { return _devices; }

    /// Empties the list and searches every interface that is up, carries an IPv4 address and
    /// is no loopback interface; the failure of one interface is only logged.
    const Devices& enumerate();
    /// Empties the list and searches the interface that owns the address; its failures (and
    /// the failure to find the interface) reach the caller.
    const Devices& enumerate(const knx::IpAddress& localAddress);
    /// Searches one interface and appends what it finds; a failure is logged and, with
    /// rethrow, thrown on (otherwise what was found until then stays).
    void enumerate(const Poco::Net::NetworkInterface& networkInterface, bool rethrow);

private:
    void initializeSocket(const std::string& interfaceAddress);
    void sendSearchRequestFrame();
    void sendToSocket(const std::vector<std::uint8_t>& octets);
    bool waitForRx(std::vector<std::uint8_t>& buffer, const Poco::Timespan& timeout);
    static bool tryReadSearchResponseFrame(std::vector<std::uint8_t>& octets, knx::SearchResponseFrame& frame);
    static Poco::Timespan calculateTimeout(const Poco::Timestamp& start, const Poco::Timespan& window);
    void waitForSearchResponseFrames();
    void addDevice(const knx::SearchResponseFrame& frame);
    /// The extended description of every record so far of core version 2 or later.
    void completeExtendedDescriptions(const std::string& interfaceAddress);

    Poco::Net::MulticastSocket _socket;
    Devices _devices;
    unsigned short _serverPort = DefaultServerPort;
};

} // namespace tarvo::access
