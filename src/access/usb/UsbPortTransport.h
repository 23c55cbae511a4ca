#pragma once

#include "connector/QueueConnector.h"

#include <Poco/Mutex.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarvo::access {

class TransportPacket;
class UsbPacket;

/// The KNX USB transfer protocol between the USB port and a device: bodies split into
/// 64-octet HID reports on the way out; on the way in every report routed as it came,
/// then each complete transfer as a KnxPacket (tunnel) or DeviceFeaturePacket.
///
/// Its signals are emitted synchronously on the routing thread (the receive worker for
/// received packets, the sender's thread for sent ones). Reassembly state is touched only
/// by the receive worker. Sends are serialised: one report's driver steps, and all reports
/// of one sendReports call, go out before another sender's.
class UsbPortTransport : public connector::QueueConnector
{
public:
    enum AssemblyState
    {
        Idle = 0,
        Assembling = 1
    };

    /// Event routed when the receive worker fails.
    static constexpr unsigned long EventConnectionTerminated = 5;
    /// The longest body a receiver accepts: a first report and four more.
    static constexpr std::size_t MaxBody = 53 + 4 * 61;

    UsbPortTransport();
    ~UsbPortTransport() override;

    virtual void openDevice(std::uint32_t index) = 0;
    virtual std::uint32_t getVendorId() = 0;
    virtual std::uint32_t getProductId() = 0;
    virtual std::string getUsbManufacturerString() = 0;
    virtual std::string getUsbProductString() = 0;
    virtual std::string getUsbSerialNumberString() = 0;

    void close() override;
    std::string getDescription() const override;

    /// One report, serialised against every other send.
    void send(std::shared_ptr<connector::Packet> packet) override;
    /// All reports of one transfer, in order, before any other sender's report.
    void sendReports(const std::vector<std::shared_ptr<TransportPacket>>& reports);

    /// One received report through the reassembly state machine.
    void onReceive(const std::uint8_t* data, std::size_t length);
    AssemblyState getAssemblyState() const { return _assemblyState; }
    std::size_t getPendingReportCount() const { return _pendingReports.size(); }

protected:
    /// Appends the report when it continues the pending transfer in order.
    bool addReport(const std::shared_ptr<UsbPacket>& packet);
    /// Routes the pending reports, then the transfer they carry.
    void routePacket();

private:
    std::vector<std::shared_ptr<UsbPacket>> _pendingReports;
    AssemblyState _assemblyState = Idle;
    Poco::Mutex _sendMutex; // recursive: sendReports holds it across send
};

} // namespace tarvo::access
