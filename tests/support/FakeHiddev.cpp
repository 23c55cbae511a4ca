/*
 * Stands in for the system's hiddev calls with an in-memory USB interface, so that the code above
 * them runs without hardware. A report goes out in two steps, setUsages and then setReport;
 * setReport joins the reports of a transfer and queues the answer, if there is one, as hiddev
 * events before it returns. waitReadable and read hand these events out, and scripted steps can
 * put errors, timeouts and short reads in between. One mutex guards the state: nodeOf and the
 * methods ending in Locked expect the caller to hold it, since it is not recursive.
 */
#include "support/FakeHiddev.h"

#include "io/usbhid/platform/CurrentHiddevSystem.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace tarvo::test {

namespace {

// Counts the report id at index 0, which leaves 63 values that travel as hiddev usages.
constexpr std::size_t ReportSize = 64;
constexpr std::size_t Values = ReportSize - 1;
constexpr std::uint8_t FeatureProtocol = 15;
constexpr std::uint8_t TunnelProtocol = 1;
constexpr std::uint8_t FeatureGet = 1;
constexpr std::uint8_t FeatureResponse = 2;
constexpr std::uint8_t FeatureSet = 3;
constexpr std::uint8_t FeatureInfo = 4;
constexpr std::uint8_t CemiEmi = 3;

} // namespace

FakeHiddev::FakeHiddev() = default;
FakeHiddev::~FakeHiddev() = default;

void FakeHiddev::addNode(const std::string& path, Node node)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Paths are not checked for duplicates: open and nodeOf take the first node with a path, while
    // glob lists each one.
    _nodes.emplace_back(path, node);
}

void FakeHiddev::clearNodes()
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Descriptors already open stay open but lose their node: device calls on them then fail with
    // EIO or EINVAL, while read still delivers queued events.
    _nodes.clear();
}

void FakeHiddev::script(std::vector<Step> steps)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Steps are appended to those still waiting, and a waitReadable that is already blocked wakes
    // to look at them.
    _steps.insert(_steps.end(), steps.begin(), steps.end());
    _readable.notify_all();
}

void FakeHiddev::pushReport(const Bytes& report, std::int32_t highBits)
{
    std::lock_guard<std::mutex> lock(_mutex);
    pushReportLocked(report, highBits);
}

void FakeHiddev::pushReportLocked(const Bytes& report, std::int32_t highBits)
{
    // The kernel delivers the values of a report, never its report id.
    for (std::size_t i = 1; i < ReportSize; ++i)
    {
        // A report shorter than 64 octets is padded with zeros and a longer one is cut. highBits
        // sets bits above the octet, so a reader must mask the value: octet 0x12 with highBits
        // -256 arrives as -238, whose low octet is still 0x12.
        const std::uint8_t octet = i < report.size() ? report[i] : 0;
        _events.push_back(hiddev_event{0xFFA00001u, static_cast<std::int32_t>(octet) | highBits});
    }
    _readable.notify_all();
}

void FakeHiddev::pushEvents(const std::vector<hiddev_event>& events)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _events.insert(_events.end(), events.begin(), events.end());
    _readable.notify_all();
}

// Queues an info report that nobody asked for. It goes straight to replyLocked, so neither
// setSilent nor setFeaturesSilent holds it back.
void FakeHiddev::pushFeatureInfo(std::uint8_t id, const Bytes& value)
{
    std::lock_guard<std::mutex> lock(_mutex);
    Bytes body{id};
    body.insert(body.end(), value.begin(), value.end());
    replyLocked(FeatureProtocol, FeatureInfo, body);
}

// Fills in the features and properties that the fake then answers with. Properties are keyed by
// object type and property id, and values of two octets have the high octet first, so 0x00 0xFE
// reads as 254. Entries under other keys stay as they are.
void FakeHiddev::loadCemiInterface()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _features[1] = {0x00, 0x04}; // cEMI
    _features[3] = {0x01};       // bus connected
    _properties[{8, 52}] = {0x00};       // communication mode: link layer
    _properties[{8, 64}] = {0x00, 0x07}; // link layer, busmonitor, raw
    _properties[{8, 51}] = {0x00, 0x02}; // TP
    _properties[{0, 56}] = {0x00, 0xFE}; // maximum APDU length
    _properties[{0, 57}] = {0x11};       // 1.1
    _properties[{0, 58}] = {0x05};       // .5
}

void FakeHiddev::setFeature(std::uint8_t id, Bytes value)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _features[id] = std::move(value);
}

FakeHiddev::Bytes FakeHiddev::getFeature(std::uint8_t id) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    const auto it = _features.find(id);
    // An unknown feature and one with an empty value look the same to the caller.
    return it == _features.end() ? Bytes() : it->second;
}

void FakeHiddev::setProperty(std::uint16_t objectType, std::uint8_t propertyId, Bytes value)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _properties[{objectType, propertyId}] = std::move(value);
}

FakeHiddev::Bytes FakeHiddev::getProperty(std::uint16_t objectType, std::uint8_t propertyId) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    const auto it = _properties.find({objectType, propertyId});
    return it == _properties.end() ? Bytes() : it->second;
}

void FakeHiddev::failSetUsages(bool fail)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _failUsages = fail;
}

void FakeHiddev::failSetReport(bool fail)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _failReport = fail;
}

// Silence stops the answers, not the record: transfers sent meanwhile still show up in
// sentTransfers, but feature and property writes in them are not stored.
void FakeHiddev::setSilent(bool silent)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _silent = silent;
}

// Leaves just the feature reads unanswered; feature writes are still stored and cEMI requests
// still answered.
void FakeHiddev::setFeaturesSilent(bool silent)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _featuresSilent = silent;
}

// Makes a read of one feature come back with the id and the value of another, as a reply that does
// not match its request.
void FakeHiddev::answerFeatureAs(std::uint8_t asked, std::uint8_t answered)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _featureAnswers[asked] = answered;
}

std::vector<FakeHiddev::Transfer> FakeHiddev::sentTransfers() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _transfers;
}

std::vector<FakeHiddev::Bytes> FakeHiddev::sentReports() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _sent;
}

std::vector<std::size_t> FakeHiddev::readRequests() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _readRequests;
}

std::vector<std::string> FakeHiddev::openedPaths() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _opened;
}

int FakeHiddev::openDescriptors() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return static_cast<int>(_open.size());
}

bool FakeHiddev::sawInterleavedReport() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _interleaved;
}

std::vector<std::string> FakeHiddev::usageErrors() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _usageErrors;
}

std::vector<std::string> FakeHiddev::glob(const std::string& pattern)
{
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<std::string> paths;
    // Just the part before the first '*' counts, and anything after it is ignored. A pattern
    // without '*' also works as a prefix, because substr then takes the whole text. Paths come
    // back in the order they were added, not sorted.
    const std::string prefix = pattern.substr(0, pattern.find('*'));
    for (const auto& node : _nodes)
        if (node.first.compare(0, prefix.size(), prefix) == 0)
            paths.push_back(node.first);
    return paths;
}

int FakeHiddev::open(const std::string& path, int)
{
    std::lock_guard<std::mutex> lock(_mutex);
    const auto it = std::find_if(_nodes.begin(), _nodes.end(), [&](const auto& node) { return node.first == path; });
    // opensBeforeFailure counts down to 0, where opening fails: with 2, two opens succeed and the
    // third gives ENOENT. A negative value never counts down and so sets no limit.
    if (it == _nodes.end() || it->second.openFails || it->second.opensBeforeFailure == 0)
    {
        errno = ENOENT;
        return -1;
    }
    if (it->second.opensBeforeFailure > 0)
        --it->second.opensBeforeFailure;
    // Like the kernel: the lowest free descriptor, so the first one is 0.
    int fd = 0;
    while (_open.count(fd) != 0)
        ++fd;
    _open[fd] = path;
    // Unlike _open, this list keeps the path after close, so it tells every successful open in
    // order.
    _opened.push_back(path);
    return fd;
}

int FakeHiddev::close(int fd)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_open.erase(fd) == 0)
    {
        errno = EBADF;
        return -1;
    }
    return 0;
}

// Finds the node through the path the descriptor was opened with. The pointer goes into _nodes, so
// it must not be used after the lock is released or the nodes change.
const FakeHiddev::Node* FakeHiddev::nodeOf(int fd) const
{
    const auto it = _open.find(fd);
    if (it == _open.end())
        return nullptr;
    for (const auto& node : _nodes)
        if (node.first == it->second)
            return &node.second;
    return nullptr;
}

int FakeHiddev::getDeviceInfo(int fd, hiddev_devinfo& info)
{
    std::lock_guard<std::mutex> lock(_mutex);
    const Node* node = nodeOf(fd);
    if (node == nullptr || node->deviceInfoFails)
    {
        errno = EIO;
        return -1;
    }
    info = hiddev_devinfo{};
    // The kernel structure holds signed 16-bit ids, so an id from 0x8000 up arrives negative and
    // the reader has to cast it back.
    info.vendor = static_cast<std::int16_t>(node->vendor);
    info.product = static_cast<std::int16_t>(node->product);
    return 0;
}

int FakeHiddev::getUsageCode(int fd, hiddev_usage_ref& usage)
{
    std::lock_guard<std::mutex> lock(_mutex);
    const Node* node = nodeOf(fd);
    // Answers for a single place, the first usage of the first field of output report 1; any other
    // reference fails like a node that has no usage code.
    if (node == nullptr || node->usageCodeFails || usage.report_type != HID_REPORT_TYPE_OUTPUT ||
        usage.report_id != 1 || usage.field_index != 0 || usage.usage_index != 0)
    {
        errno = EINVAL;
        return -1;
    }
    usage.usage_code = node->usageCode;
    return 0;
}

int FakeHiddev::setUsages(int fd, const hiddev_usage_ref_multi& usages)
{
    std::lock_guard<std::mutex> lock(_mutex);
    const Node* node = nodeOf(fd);
    if (node == nullptr || _failUsages)
    {
        errno = EIO;
        return -1;
    }
    const Node expected = *node;
    // A wrong reference or count is noted for usageErrors while the call still succeeds, so the
    // test sees the mistake without the sender taking its error path. When the node refuses its
    // usage code, the sender is expected to pass 0.
    if (usages.uref.report_type != HID_REPORT_TYPE_OUTPUT || usages.uref.field_index != 0 ||
        usages.uref.usage_index != 0 || usages.uref.usage_code != (expected.usageCodeFails ? 0 : expected.usageCode))
        _usageErrors.push_back("usage reference");
    if (usages.num_values != Values)
        _usageErrors.push_back("value count " + std::to_string(usages.num_values));
    // Values still waiting here mean that a second report began before setReport sent the first.
    // The waiting values are shared by all descriptors, so two threads whose calls mix are noticed
    // as well.
    if (_pendingValues)
        _interleaved = true;
    _pendingValues = true;
    _pendingReport.assign(ReportSize, 0);
    _pendingReport[0] = static_cast<std::uint8_t>(usages.uref.report_id);
    // The values follow the report id, hence the shift by one. The bound keeps a wrong count from
    // writing past the 64 octets, and missing values stay zero.
    for (std::size_t i = 0; i < std::min<std::size_t>(usages.num_values, Values); ++i)
        _pendingReport[i + 1] = static_cast<std::uint8_t>(usages.values[i]);
    return 0;
}

int FakeHiddev::setReport(int fd, const hiddev_report_info& report)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (nodeOf(fd) == nullptr || _failReport)
    {
        // Drops the waiting values, so that the next setUsages is not taken for an interleaved
        // one.
        _pendingValues = false;
        errno = EIO;
        return -1;
    }
    if (report.report_type != HID_REPORT_TYPE_OUTPUT || report.report_id != 1 || report.num_fields != 1)
        _usageErrors.push_back("report info");
    if (!_pendingValues)
    {
        _usageErrors.push_back("report without values");
        return 0;
    }
    _pendingValues = false;
    _sent.push_back(_pendingReport);
    // Runs under the lock already held, so the answer is queued by the time the sender's call
    // returns.
    handleReportLocked(_pendingReport);
    return 0;
}

// Joins the reports of one transfer. Octet 1 holds the sequence number in its high half and the
// type in its low half; sequence 1 starts a new body and drops an unfinished one.
void FakeHiddev::handleReportLocked(const Bytes& report)
{
    const unsigned sequence = report[1] >> 4;
    const unsigned type = report[1] & 0x0F;
    const std::size_t length = report[2];
    if (sequence == 1)
    {
        _transferProtocol = report[7];
        _transferEmi = report[8];
        _transferExpected = static_cast<std::size_t>((report[5] << 8) | report[6]);
        // In the first report the length counts 8 header octets before the body, which starts at
        // index 11 and has room for 53 octets (64 - 11).
        _transferBody.assign(report.begin() + 11, report.begin() + 11 + std::min<std::size_t>(length - 8, 53));
    }
    else
    {
        // Later reports have no such header: the body starts at index 3 with room for 61 octets.
        // Taking just the stated length keeps the zero padding out.
        _transferBody.insert(_transferBody.end(), report.begin() + 3,
                             report.begin() + 3 + std::min<std::size_t>(length, 61));
    }
    // Bit 0x02 marks the last report (types 3 and 6). A body whose size differs from the one
    // announced in the first report is neither recorded nor answered.
    if ((type & 0x02) != 0 && _transferBody.size() == _transferExpected)
    {
        _transfers.push_back({_transferProtocol, _transferEmi, _transferBody});
        handleTransferLocked(_transferProtocol, _transferEmi, _transferBody);
    }
}

void FakeHiddev::handleTransferLocked(std::uint8_t protocolId, std::uint8_t emiId, const Bytes& body)
{
    if (_silent || body.empty())
        return;
    if (protocolId == FeatureProtocol && emiId == FeatureGet)
    {
        if (_featuresSilent)
            return;
        // The replacement id is used for the lookup too, so the answer carries that feature's own
        // value. An unknown feature is answered with its id alone.
        const auto misanswered = _featureAnswers.find(body[0]);
        const std::uint8_t feature = misanswered == _featureAnswers.end() ? body[0] : misanswered->second;
        Bytes answer{feature};
        const auto it = _features.find(feature);
        if (it != _features.end())
            answer.insert(answer.end(), it->second.begin(), it->second.end());
        replyLocked(FeatureProtocol, FeatureResponse, answer);
    }
    else if (protocolId == FeatureProtocol && emiId == FeatureSet)
    {
        // Stored without any answer; a later read of the feature returns the new value.
        _features[body[0]] = Bytes(body.begin() + 1, body.end());
    }
    else if (protocolId == TunnelProtocol && emiId == CemiEmi)
    {
        handleCemiLocked(body);
    }
}

void FakeHiddev::handleCemiLocked(const Bytes& cemi)
{
    switch (cemi[0])
    {
    case 0x11: // L_Data.req: confirmed at once, without error
    {
        Bytes con = cemi;
        con[0] = 0x2E;
        replyLocked(TunnelProtocol, CemiEmi, con);
        break;
    }
    case 0xFC: // M_PropRead.req
    case 0xF6: // M_PropWrite.req
    {
        if (cemi.size() < 7)
            return;
        // Octets 1 and 2 give the object type, high octet first, and octet 4 the property id.
        // Octet 3 is not part of the key, so requests that differ just there reach the same value.
        const PropertyKey key{static_cast<std::uint16_t>((cemi[1] << 8) | cemi[2]), cemi[4]};
        // The answer echoes the seven leading octets with a new message code. A write stores what
        // follows them and returns no value; a read appends the stored value.
        Bytes answer(cemi.begin(), cemi.begin() + 7);
        if (cemi[0] == 0xF6)
        {
            _properties[key] = Bytes(cemi.begin() + 7, cemi.end());
            answer[0] = 0xF5;
        }
        else
        {
            answer[0] = 0xFB;
            const auto it = _properties.find(key);
            if (it != _properties.end())
            {
                answer.insert(answer.end(), it->second.begin(), it->second.end());
            }
            else
            {
                // Clears the high half and keeps the low one: 0x10 becomes 0x00. The octet
                // appended next is then an error code in the place of the value.
                answer[5] = static_cast<std::uint8_t>(answer[5] & 0x0F); // no element
                answer.push_back(0x07);                                   // void DP
            }
        }
        replyLocked(TunnelProtocol, CemiEmi, answer);
        break;
    }
    default:
        break;
    }
}

// Splits a body into reports and queues them. A body of 100 octets gives two: the first carries
// 53, with octet 1 = 0x15 and length 61 (8 + 53), the second the other 47, with octet 1 = 0x26 and
// length 47. The sequence has four bits, so a body must fit in 15 reports.
void FakeHiddev::replyLocked(std::uint8_t protocolId, std::uint8_t emiId, const Bytes& body)
{
    // Built here by hand, independently of the library's segmentation.
    std::size_t offset = 0;
    unsigned sequence = 1;
    do
    {
        Bytes report(ReportSize, 0);
        report[0] = 1;
        const std::size_t room = sequence == 1 ? 53 : 61;
        const std::size_t carried = std::min(room, body.size() - offset);
        const bool last = offset + carried == body.size();
        // 3 is a report that is first and last at once, 5 a first one with more to come, 4 a
        // middle one and 6 the last.
        const unsigned type = sequence == 1 ? (last ? 3 : 5) : (last ? 6 : 4);
        report[1] = static_cast<std::uint8_t>((sequence << 4) | type);
        std::size_t at = 3;
        if (sequence == 1)
        {
            report[2] = static_cast<std::uint8_t>(8 + carried);
            report[3] = 0;
            report[4] = 8;
            report[5] = static_cast<std::uint8_t>(body.size() >> 8);
            report[6] = static_cast<std::uint8_t>(body.size());
            report[7] = protocolId;
            report[8] = emiId;
            at = 11;
        }
        else
        {
            report[2] = static_cast<std::uint8_t>(carried);
        }
        std::copy(body.begin() + static_cast<std::ptrdiff_t>(offset),
                  body.begin() + static_cast<std::ptrdiff_t>(offset + carried), report.begin() + at);
        pushReportLocked(report, 0);
        offset += carried;
        ++sequence;
    } while (offset < body.size());
}

// Plays the part of select: 1 for readable, 0 for a timeout, -1 with errno set. Scripted steps go
// before queued events, and the loop looks at everything again after each wake-up, since a wake-up
// alone does not prove that there is something to read.
int FakeHiddev::waitReadable(int fd, timeval& limit)
{
    std::unique_lock<std::mutex> lock(_mutex);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(limit.tv_sec) + std::chrono::microseconds(limit.tv_usec);
    for (;;)
    {
        if (_open.find(fd) == _open.end())
        {
            errno = EBADF;
            return -1;
        }
        if (!_steps.empty())
        {
            // A copy, because pop_front destroys the element while the step is still needed.
            const Step step = _steps.front();
            if (step.kind == Step::SelectEintr || step.kind == Step::SelectError || step.kind == Step::SelectTimeout)
            {
                _steps.pop_front();
                if (step.kind == Step::SelectTimeout)
                    return 0;
                errno = step.kind == Step::SelectEintr ? EINTR : step.value;
                return -1;
            }
            // The step stays in the queue: reporting the descriptor as readable brings the caller
            // to read, which consumes it.
            if (step.kind == Step::ReadError || step.kind == Step::ShortRead)
                return 1;
        }
        if (!_events.empty())
            return 1;
        // Events that arrive just as the time runs out still count, and the next round reports
        // them.
        if (_readable.wait_until(lock, deadline) == std::cv_status::timeout && _events.empty())
            return 0;
    }
}

long FakeHiddev::read(int fd, void* buffer, std::size_t size)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Recorded before any check, so failed reads show up in readRequests too.
    _readRequests.push_back(size);
    if (_open.find(fd) == _open.end())
    {
        errno = EBADF;
        return -1;
    }
    // Whole records only: a buffer smaller than one hiddev_event gets none and ends in EAGAIN
    // below.
    std::size_t limit = size / sizeof(hiddev_event);
    if (!_steps.empty())
    {
        const Step step = _steps.front();
        if (step.kind == Step::ReadError)
        {
            _steps.pop_front();
            errno = step.value;
            return -1;
        }
        if (step.kind == Step::ShortRead)
        {
            _steps.pop_front();
            // Returns the scripted byte count without touching the buffer or the queued events,
            // which a later read can still deliver.
            return step.value;
        }
        if (step.kind == Step::Records)
        {
            _steps.pop_front();
            // Caps this one read at the given number of records, so that a report can arrive in
            // parts: with 10, a report's 63 events leave 53 for later reads.
            limit = std::min(limit, static_cast<std::size_t>(step.value));
        }
    }
    const std::size_t count = std::min(limit, _events.size());
    auto* out = static_cast<hiddev_event*>(buffer);
    for (std::size_t i = 0; i < count; ++i)
    {
        out[i] = _events.front();
        _events.pop_front();
    }
    if (count == 0)
    {
        // Nothing queued is an error as on a non-blocking descriptor, not a return of 0, which
        // would mean end of file.
        errno = EAGAIN;
        return -1;
    }
    return static_cast<long>(count * sizeof(hiddev_event));
}

ScopedFakeHiddev::ScopedFakeHiddev()
    : _fake(std::make_shared<FakeHiddev>())
{
    // From here on the fake is the current hiddev system, so the scope has to begin before the
    // code under test asks for it.
    io::usb::setCurrentHiddevSystem(_fake);
}

ScopedFakeHiddev::~ScopedFakeHiddev()
{
    // Sets null and not the system that was there before, so scopes must not be nested: the end of
    // an inner one would also remove the outer fake.
    io::usb::setCurrentHiddevSystem(nullptr);
}

} // namespace tarvo::test
