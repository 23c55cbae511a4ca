#pragma once

#include "io/usbhid/platform/HiddevSystem.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tarvo::test {

/// A simulated KNX USB interface behind the hiddev calls. Output reports are rebuilt from
/// the usage records; the device answers Device Feature Get (and stores Set), cEMI
/// M_PropRead/M_PropWrite from its property table and confirms every L_Data.req. Its
/// answers come back as event records, in the chunks, with the EINTR and time-outs a
/// test scripts.
class FakeHiddev final : public io::usb::HiddevSystem
{
public:
    using Bytes = std::vector<std::uint8_t>;

    struct Node
    {
        std::uint16_t vendor = 0;
        std::uint16_t product = 0;
        bool openFails = false;
        bool deviceInfoFails = false;
        bool usageCodeFails = false;
        std::uint32_t usageCode = 0xFFA00001;
        /// Opens that succeed before every further open fails (-1: no limit), so that a
        /// device can be found and then fail to open.
        int opensBeforeFailure = -1;
    };

    /// One scripted step of the receive side, taken in order before the default behaviour.
    struct Step
    {
        enum Kind
        {
            Records,     ///< the next read returns at most `value` records
            ShortRead,   ///< the next read returns `value` octets (fewer than one record), consuming nothing
            ReadError,   ///< the next read fails with errno `value`
            SelectEintr, ///< the next wait fails with EINTR
            SelectError, ///< the next wait fails with errno `value`
            SelectTimeout ///< the next wait times out at once, whatever is pending
        };
        Kind kind;
        int value = 0;
    };

    /// A cEMI interface object property: (object type, property id) -> value octets.
    using PropertyKey = std::pair<std::uint16_t, std::uint8_t>;

    /// One complete transfer the host sent: protocol id, EMI or feature service id, body.
    struct Transfer
    {
        std::uint8_t protocol = 0;
        std::uint8_t service = 0;
        Bytes body;
    };

    FakeHiddev();
    ~FakeHiddev() override;

    void addNode(const std::string& path, Node node);
    /// Replaces the whole node list (the glob result keeps the order of insertion).
    void clearNodes();

    void script(std::vector<Step> steps);
    /// Raw reports the device sends by itself; each becomes 63 event records.
    void pushReport(const Bytes& report, std::int32_t highBits = 0);
    /// Event records as they are.
    void pushEvents(const std::vector<hiddev_event>& events);

    /// A Device Feature Info the device sends by itself.
    void pushFeatureInfo(std::uint8_t id, const Bytes& value);

    /// The answers of a cEMI-only interface on TP with individual address 1.1.5, bus
    /// connected: supported EMI types, bus state, communication modes, medium, maximum
    /// APDU length (254) and address. The mask version is left to the test.
    void loadCemiInterface();

    void setFeature(std::uint8_t id, Bytes value);
    Bytes getFeature(std::uint8_t id) const;
    void setProperty(std::uint16_t objectType, std::uint8_t propertyId, Bytes value);
    Bytes getProperty(std::uint16_t objectType, std::uint8_t propertyId) const;
    void failSetUsages(bool fail);
    void failSetReport(bool fail);
    /// Answers no feature Get and no cEMI request.
    void setSilent(bool silent);
    /// Answers no feature Get; cEMI requests still are.
    void setFeaturesSilent(bool silent);
    /// Answers a Get of `asked` as if feature `answered` had been asked.
    void answerFeatureAs(std::uint8_t asked, std::uint8_t answered);

    /// Every committed output report, 64 octets each.
    std::vector<Bytes> sentReports() const;
    /// Every complete transfer, reassembled from the committed reports.
    std::vector<Transfer> sentTransfers() const;
    /// Sizes in octets that read was asked for, in order.
    std::vector<std::size_t> readRequests() const;
    std::vector<std::string> openedPaths() const;
    int openDescriptors() const;
    /// A HIDIOCSUSAGES came while the values of another report still waited for HIDIOCSREPORT.
    bool sawInterleavedReport() const;
    std::vector<std::string> usageErrors() const;

    // HiddevSystem
    std::vector<std::string> glob(const std::string& pattern) override;
    int open(const std::string& path, int flags) override;
    int close(int fd) override;
    int getDeviceInfo(int fd, hiddev_devinfo& info) override;
    int getUsageCode(int fd, hiddev_usage_ref& usage) override;
    int setUsages(int fd, const hiddev_usage_ref_multi& usages) override;
    int setReport(int fd, const hiddev_report_info& report) override;
    int waitReadable(int fd, timeval& limit) override;
    long read(int fd, void* buffer, std::size_t size) override;

private:
    const Node* nodeOf(int fd) const;
    void handleReportLocked(const Bytes& report);
    void handleTransferLocked(std::uint8_t protocolId, std::uint8_t emiId, const Bytes& body);
    void handleCemiLocked(const Bytes& cemi);
    void replyLocked(std::uint8_t protocolId, std::uint8_t emiId, const Bytes& body);
    void pushReportLocked(const Bytes& report, std::int32_t highBits);

    mutable std::mutex _mutex;
    std::condition_variable _readable;
    std::vector<std::pair<std::string, Node>> _nodes;
    std::map<int, std::string> _open;
    std::vector<std::string> _opened;
    std::deque<Step> _steps;
    std::deque<hiddev_event> _events;
    std::map<std::uint8_t, Bytes> _features;
    std::map<PropertyKey, Bytes> _properties;
    bool _failUsages = false;
    bool _failReport = false;
    bool _silent = false;
    bool _featuresSilent = false;
    std::map<std::uint8_t, std::uint8_t> _featureAnswers;
    std::vector<Transfer> _transfers;
    bool _pendingValues = false;
    Bytes _pendingReport;
    bool _interleaved = false;
    std::vector<std::string> _usageErrors;
    std::vector<Bytes> _sent;
    std::vector<std::size_t> _readRequests;
    // Reassembly of the transfer the host is sending.
    Bytes _transferBody;
    std::uint8_t _transferProtocol = 0;
    std::uint8_t _transferEmi = 0;
    std::size_t _transferExpected = 0;
};

/// Installs a FakeHiddev as the process-wide hiddev calls for its lifetime.
class ScopedFakeHiddev
{
public:
    ScopedFakeHiddev();
    ~ScopedFakeHiddev();
    ScopedFakeHiddev(const ScopedFakeHiddev&) = delete;
    ScopedFakeHiddev& operator=(const ScopedFakeHiddev&) = delete;

    FakeHiddev& operator*() { return *_fake; }
    FakeHiddev* operator->() { return _fake.get(); }
    std::shared_ptr<FakeHiddev> get() { return _fake; }

private:
    std::shared_ptr<FakeHiddev> _fake;
};

} // namespace tarvo::test
