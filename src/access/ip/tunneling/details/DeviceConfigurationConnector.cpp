/*
 * Runs the device-management channel and gives it back when it has been idle. A timer started
 * after each successful connect checks for transmissions and, finding none, disconnects the
 * channel while the connector stays open. Transmissions, connects and the idle check meet at
 * _idleMutex and _releasing: whoever arrives during a release waits for its end. The frame
 * builders at the end supply the device-configuration forms of the base's requests and
 * acknowledgements.
 */
#include "access/ip/tunneling/details/DeviceConfigurationConnector.h"

#include "access/core/AccessPortException.h"
#include "access/ip/tunneling/details/DataAckBuilder.h"
#include "access/ip/tunneling/details/DataRequestBuilder.h"
#include "connector/CallbackThreadManager.h"
#include "knx/KnxNetIpFrames.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

namespace tarvo::access {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.access.DeviceConfigurationConnector");
    return instance;
}

} // namespace

class DeviceConfigurationConnector::PendingTransmission
{
public:
    explicit PendingTransmission(std::atomic<unsigned>& count) : _count(count) { ++_count; }
    // Runs on an exception too, so a failed transmission cannot block the idle release for good.
    ~PendingTransmission() { --_count; }
    PendingTransmission(const PendingTransmission&) = delete;
    PendingTransmission& operator=(const PendingTransmission&) = delete;

private:
    std::atomic<unsigned>& _count;
};

// Only clears the flag; the idle check sets it under the mutex before creating this object.
class DeviceConfigurationConnector::Release
{
public:
    explicit Release(DeviceConfigurationConnector& connector) : _connector(connector) {}
    ~Release()
    {
        {
            // Changing the flag under the mutex keeps a waiter from missing the wake-up between
            // testing the flag and going to sleep.
            std::lock_guard<std::mutex> lock(_connector._idleMutex);
            _connector._releasing = false;
        }
        _connector._released.notify_all();
    }
    Release(const Release&) = delete;
    Release& operator=(const Release&) = delete;

private:
    DeviceConfigurationConnector& _connector;
};

DeviceConfigurationConnector::DeviceConfigurationConnector(bool autoDisconnect)
    : _autoDisconnect(autoDisconnect), _autoDisconnectTimer(0, 0)
{
}

DeviceConfigurationConnector::~DeviceConfigurationConnector()
{
    try
    {
        // Called here because the base destructor would no longer reach this class's overrides.
        close();
    }
    catch (...)
    {
        // The destructor ends the channel as far as it can.
    }
    // Waits for a running tick to finish, so none can touch members that are about to be
    // destroyed.
    _autoDisconnectTimer.stop();
    stopWorkers();
}

void DeviceConfigurationConnector::connectLogical()
{
    // A connect (the owner's open() among them) never runs into a release that is half-way.
    waitForRelease();
    try
    {
        KnxNetIpConnector::connectLogical();
    }
    catch (const DeviceManagementAlreadyOpenException&)
    {
        throw;
    }
    catch (const NoMoreConnectionsException& e)
    {
        // Keeps the message and changes only the type, so callers can tell a busy management
        // channel from other failures.
        throw DeviceManagementAlreadyOpenException(e.message());
    }
    if (_autoDisconnect)
        startAutoDisconnectTimer();
}

void DeviceConfigurationConnector::disconnectLogical()
{
    stopAutoDisconnectTimer();
    KnxNetIpConnector::disconnectLogical();
}

void DeviceConfigurationConnector::startAutoDisconnectTimer()
{
    const long period = getTimeouts().autoDisconnect;
    // The intervals take effect only on a stopped timer. Stopping waits for a running tick, so
    // this must not be called from the tick itself.
    _autoDisconnectTimer.stop();
    _autoDisconnectTimer.setStartInterval(period);
    _autoDisconnectTimer.setPeriodicInterval(period);
    _traffic.store(false);
    connector::startTimer(_autoDisconnectTimer, Poco::TimerCallback<DeviceConfigurationConnector>(
                                                    *this, &DeviceConfigurationConnector::onAutoDisconnectTimer));
}

void DeviceConfigurationConnector::stopAutoDisconnectTimer()
{
    // An interval of 0 ends the timer without waiting; stop() would deadlock when reached from the
    // timer's own callback.
    _autoDisconnectTimer.restart(0);
}

void DeviceConfigurationConnector::onAutoDisconnectTimer(Poco::Timer& timer)
{
    {
        std::lock_guard<std::mutex> lock(_idleMutex);
        if (!isLogicalConnected())
        {
            timer.restart(0);
            return;
        }
        // Reading the flag also clears it for the next period. With 5000 ms and a last
        // transmission at 1000 ms, the tick at 5000 clears the flag and the one at 10000 releases
        // the channel.
        if (_traffic.exchange(false) || _pendingTransmissions.load() > 0)
            return;
        // Set under the same lock as the decision, so a transmission has either marked its traffic
        // before the check or sees the release and waits.
        _releasing = true;
    }
    Release release(*this);
    timer.restart(0);
    tryDisconnectLogical();
}

// Must not be called from within the release, which would then wait for itself.
void DeviceConfigurationConnector::waitForRelease()
{
    std::unique_lock<std::mutex> lock(_idleMutex);
    _released.wait(lock, [this] { return !_releasing; });
}

void DeviceConfigurationConnector::txImpl(std::shared_ptr<connector::Packet> packet)
{
    // Covers a transmission longer than one period: the first tick uses up the traffic flag, and
    // later ticks still see this count.
    PendingTransmission pending(_pendingTransmissions);
    {
        std::unique_lock<std::mutex> lock(_idleMutex);
        _traffic.store(true);
        // A release that an idle check began before this transmission ends first; the base
        // transmission then connects again.
        _released.wait(lock, [this] { return !_releasing; });
    }
    KnxNetIpConnector::txImpl(std::move(packet));
}

void DeviceConfigurationConnector::buildConnectRequest(std::vector<std::uint8_t>& bytes)
{
    knx::ManagementConnectRequestFrame frame;
    addOurHpai(frame.getBody().getControlEndpointHpai());
    addOurHpai(frame.getBody().getDataEndpointHpai());
    frame.write(bytes);
}

void DeviceConfigurationConnector::buildDataRequest(std::vector<std::uint8_t>& bytes,
                                                    const std::vector<std::uint8_t>& telegram, std::uint8_t channelId,
                                                    std::uint8_t sequenceCounter)
{
    DataRequestBuilder::write<knx::DeviceConfigurationRequestFrame>(bytes, telegram, channelId, sequenceCounter);
}

void DeviceConfigurationConnector::buildDataAck(std::vector<std::uint8_t>& bytes, std::uint8_t channelId,
                                                std::uint8_t sequenceCounter)
{
    DataAckBuilder::write<knx::DeviceConfigurationAckFrame>(bytes, channelId, sequenceCounter);
}

void DeviceConfigurationConnector::onRcvdDeviceConfigurationRequest(const std::vector<std::uint8_t>& bytes)
{
    knx::DeviceConfigurationRequestFrame frame;
    // A rejected request is only logged.
    if (!deliverDataRequest(frame, frame.getBody(), bytes))
    {
        poco_warning(logger(), fmt::format("Rcvd invalid Device Configuration Request {}", receivedDump(bytes)));
    }
}

} // namespace tarvo::access
