#pragma once

#include "access/ip/tunneling/details/KnxNetIpConnector.h"

#include <Poco/Timer.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tarvo::access {

/// The KNXnet/IP connector of a device-management connection: cEMI local-management
/// telegrams to the server itself in DEVICE_CONFIGURATION_REQUEST and _ACK frames, over a
/// channel of connection type 0x03.
///
/// With the automatic disconnection on, an idle check runs every Timeouts::autoDisconnect ms
/// (5000) while the channel is up: a check that finds no transmission since the previous one
/// (and none waiting) releases the channel (events 3, 5, 4 and a DISCONNECT_REQUEST), so the
/// server's one device-management connection is held only 5 to 10 s past the last telegram.
/// The connector stays open: the next open() or transmission connects again (events 1, 2).
/// Received frames are no traffic.
///
/// A transmission that meets a release in progress waits for it and connects again before it
/// sends; the idle check never releases a channel while a transmission waits to send.
class DeviceConfigurationConnector : public KnxNetIpConnector
{
public:
    explicit DeviceConfigurationConnector(bool autoDisconnect);
    /// Closes an open connector (failures are ignored), then ends the idle check.
    ~DeviceConfigurationConnector() override;

    bool isAutoDisconnectEnabled() const { return _autoDisconnect; }

    /// The base connect, then the idle check when enabled. A server without a free
    /// device-management channel (0x24) fails with DeviceManagementAlreadyOpenException (4113).
    void connectLogical() override;
    /// Stops the idle check, then the base disconnect.
    void disconnectLogical() override;

    void startAutoDisconnectTimer();
    /// Stops the idle check after any running tick, without waiting for it.
    void stopAutoDisconnectTimer();
    void onAutoDisconnectTimer(Poco::Timer& timer);

protected:
    /// Counts as traffic; waits for a release in progress and connects again after it; then
    /// the base transmission.
    void txImpl(std::shared_ptr<connector::Packet> packet) override;
    void buildConnectRequest(std::vector<std::uint8_t>& bytes) override;
    void buildDataRequest(std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& telegram,
                          std::uint8_t channelId, std::uint8_t sequenceCounter) override;
    void buildDataAck(std::vector<std::uint8_t>& bytes, std::uint8_t channelId, std::uint8_t sequenceCounter) override;
    void onRcvdDeviceConfigurationRequest(const std::vector<std::uint8_t>& bytes) override;

private:
    /// Counts one transmission as waiting while it lives.
    class PendingTransmission;
    /// Marks an idle check's release as running while it lives and wakes the waiters at its end.
    class Release;

    /// Returns once no idle check is releasing the channel.
    void waitForRelease();

    const bool _autoDisconnect;
    /// Guards the idle check's decision and the release flag; a transmission marks its traffic
    /// under it, so that it sees the channel either up or released, never half-way.
    std::mutex _idleMutex;
    std::condition_variable _released;
    bool _releasing = false;
    std::atomic<bool> _traffic{false};
    std::atomic<unsigned> _pendingTransmissions{0};
    /// Last, so that it goes first: a running tick still finds every other member.
    Poco::Timer _autoDisconnectTimer;
};

} // namespace tarvo::access
