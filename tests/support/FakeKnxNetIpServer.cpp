/*
 * Plays a KNXnet/IP server on loopback, for clients that connect over UDP or TCP. One thread,
 * run(), sends the frames that have fallen due, reads the sockets, logs what arrives and passes it
 * to dispatch(), which picks a handler by service type. The handlers take their answers from
 * _script, keep the open channels in _channels and send through sendUnlocked(), which logs each
 * frame before it goes out. The recursive _mutex guards all this state: the thread holds it except
 * while it sleeps in poll, so the methods a test calls slip in between two passes. Names ending in
 * "Unlocked" mean that the caller already holds the mutex.
 */
#include "support/FakeKnxNetIpServer.h"

#include <Poco/Net/NetException.h>
#include <Poco/Net/NetworkInterface.h>
#include <Poco/Timespan.h>

#include <algorithm>

#include <poll.h>

namespace tarvo::test {

namespace {

using Bytes = FakeKnxNetIpServer::Bytes;

constexpr std::uint8_t kNoMoreConnections = 0x24;
constexpr std::uint8_t kConnectionInUse = 0x2A;
constexpr std::uint8_t kVoidData = 0xF8;
constexpr std::uint8_t kConnectionIdError = 0x21;
constexpr std::uint8_t kKnxConnectionError = 0x27;
constexpr std::uint8_t kTunnelConnection = 0x04;
constexpr std::uint8_t kManagementConnection = 0x03;
const char* const kSystemSetupGroup = "224.0.23.12";

// Upper bound of one sleep in waitForTraffic(); a frame that falls due earlier shortens it.
constexpr auto kIdlePoll = std::chrono::milliseconds(2);

// Higher bits are dropped, not clamped: 0x12345 gives 0x23 here and 0x45 from lo().
std::uint8_t hi(unsigned int value)
{
    return static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

std::uint8_t lo(unsigned int value)
{
    return static_cast<std::uint8_t>(value & 0xFF);
}

// The zero timeout keeps the server's thread from blocking while it holds the mutex. A listener
// counts as readable when a connection waits, and a stream also when its peer has closed it, which
// serveTcp() then sees as a read of no octets.
bool readable(Poco::Net::Socket& socket)
{
    return socket.poll(Poco::Timespan(0), Poco::Net::Socket::SELECT_READ);
}

// Octets 2 and 3 of the header, high octet first: 06 10 04 20 gives 0x0420. Fewer than 4 octets
// give 0, so that even a scrap can be logged and compared.
std::uint16_t serviceTypeOf(const Bytes& bytes)
{
    return bytes.size() < 4 ? 0 : static_cast<std::uint16_t>((bytes[2] << 8) | bytes[3]);
}

/// The discovery requests: their senders are no clients of a channel.
bool isDiscovery(std::uint16_t serviceType)
{
    return serviceType == kSearchRequest || serviceType == kDescriptionRequest || serviceType == kSearchRequestExtended;
}

void append(Bytes& to, const Bytes& octets)
{
    to.insert(to.end(), octets.begin(), octets.end());
}

Bytes hpai(const std::string& address, unsigned short port)
{
    const Poco::Net::IPAddress ip(address);
    const auto* raw = static_cast<const std::uint8_t*>(ip.addr());
    return Bytes{0x08, 0x01, raw[0], raw[1], raw[2], raw[3], hi(port), lo(port)};
}

// The DIBs of the discovery answers.

Bytes deviceInformationDib(const FakeKnxNetIpServer::Device& device)
{
    Bytes dib{54, 0x01, device.medium, device.status, hi(device.individualAddress), lo(device.individualAddress),
              hi(device.projectInstallationId), lo(device.projectInstallationId)};
    append(dib, device.serialNumber);
    append(dib, device.multicastAddress);
    append(dib, device.macAddress);
    Bytes name(device.name.begin(), device.name.end());
    // A longer name is cut to 30 octets and a shorter one filled with zeros, so a name of 30
    // characters carries no terminating zero.
    name.resize(30, 0x00);
    append(dib, name);
    // Keeps the block as long as its first octet says, even if a test sets a serial number or
    // address of unusual size; the fields after such a value shift, but the next block still
    // starts at octet 54.
    dib.resize(54, 0x00);
    return dib;
}

// Two octets of head and two for each family, so three families give a length of 8. The length has
// to fit one octet, which allows at most 126 families.
Bytes familiesDib(std::uint8_t type, const std::vector<FakeKnxNetIpServer::Family>& families)
{
    Bytes dib{static_cast<std::uint8_t>(2 + 2 * families.size()), type};
    for (const auto& family : families)
        append(dib, {family.id, family.version});
    return dib;
}

// Four octets of head and four for each slot, so two slots give a length of 12. More than 62 slots
// would overflow the length octet.
Bytes tunnellingDib(const FakeKnxNetIpServer::TunnellingInfo& info)
{
    Bytes dib{static_cast<std::uint8_t>(4 + 4 * info.slots.size()), 0x07, hi(info.maxApduLength),
              lo(info.maxApduLength)};
    for (const auto& [address, status] : info.slots)
        append(dib, {hi(address), lo(address), hi(status), lo(status)});
    return dib;
}

Bytes extendedDeviceDib(const FakeKnxNetIpServer::ExtendedInfo& info)
{
    return Bytes{0x08,
                 0x08,
                 info.mediumStatus,
                 0x00,
                 hi(info.maxLocalApduLength),
                 lo(info.maxLocalApduLength),
                 hi(info.deviceDescriptorType0),
                 lo(info.deviceDescriptorType0)};
}

/// Device information, service families and whatever follows them.
Bytes description(const FakeKnxNetIpServer::Device& device)
{
    Bytes body = deviceInformationDib(device);
    append(body, familiesDib(0x02, device.families));
    append(body, device.additionalDibs);
    return body;
}

/// The DIB types a SEARCH_REQUEST_EXTENDED asks for in its request-DIBs parameters.
std::vector<std::uint8_t> requestedDibs(const Bytes& request)
{
    std::vector<std::uint8_t> types;
    // The parameters start after the 6 octets of header and the 8 of the endpoint. Each begins
    // with its own length, and a length below 2 ends the walk, since a zero would never advance
    // it. The mask ignores the top bit of the type, so 04 84 06 07 and 04 04 06 07 both yield the
    // types 06 and 07. The inner loop also stops at the end of the frame when a length reaches
    // beyond it.
    for (std::size_t i = 6 + 8; i + 1 < request.size() && request[i] >= 2; i += request[i])
        if ((request[i + 1] & 0x7F) == 0x04)
            for (std::size_t j = i + 2; j < i + request[i] && j < request.size(); ++j)
                types.push_back(request[j]);
    return types;
}

} // namespace

/// A data service of a channel: the client's requests, the acknowledgements, the channel's kind
/// and the script's acknowledgements of it.
struct FakeKnxNetIpServer::DataService
{
    std::uint16_t request;
    std::uint16_t ack;
    std::uint8_t connectionType;
    // A pointer to member, so that handleData() takes acknowledgements from the queue of its own
    // service and a script for one kind of channel leaves the other alone.
    std::deque<Ack> Script::*acks;
};

// handleData() serves tunnelling and device configuration with the same code; what differs between
// them is held in these two constants.
const FakeKnxNetIpServer::DataService FakeKnxNetIpServer::TunnelingService{
    kTunnelingRequest, kTunnelingAck, kTunnelConnection, &FakeKnxNetIpServer::Script::acks};
const FakeKnxNetIpServer::DataService FakeKnxNetIpServer::ManagementService{
    kDeviceConfigurationRequest, kDeviceConfigurationAck, kManagementConnection,
    &FakeKnxNetIpServer::Script::managementAcks};

const char* const FakeKnxNetIpServer::Host = "127.0.0.1";
const char* const FakeKnxNetIpServer::SecondHost = "127.0.0.2";
const char* const FakeKnxNetIpServer::ThirdHost = "127.0.0.3";

std::uint16_t FakeKnxNetIpServer::LoggedFrame::serviceType() const
{
    return serviceTypeOf(bytes);
}

// Binding to port 0 lets the system choose free numbers, which the port methods report. Address
// reuse is off, so a number already taken shows as an exception that the fallbacks below can act
// on. The discovery socket is bound to the group address itself.
FakeKnxNetIpServer::FakeKnxNetIpServer()
    : _control(Poco::Net::SocketAddress(Host, 0), false)
    , _data(Poco::Net::SocketAddress(Host, 0), false)
    , _spoofer(Poco::Net::SocketAddress(Host, 0), false)
    , _stranger(Poco::Net::SocketAddress(ThirdHost, 0), false)
    , _discovery(Poco::Net::SocketAddress(kSystemSetupGroup, 0), false)
{
    // TCP on the control socket's port number, as a real server listens: a client that
    // describes the server over UDP connects to the same port over TCP. Where another socket
    // holds that number for TCP, the control socket moves to a new number (a few tries).
    constexpr int kPortTries = 16;
    // Failures 1 to 15 each move the control socket and try again; failure 16 settles for any free
    // TCP port. In that last case tcpPort() differs from udpPort().
    for (int tried = 1;; ++tried)
    {
        try
        {
            _listener.bind(Poco::Net::SocketAddress(Host, _control.address().port()), false);
            break;
        }
        catch (const Poco::Exception&)
        {
            if (tried == kPortTries)
            {
                _listener.bind(Poco::Net::SocketAddress(Host, 0), false);
                break;
            }
            // The new socket is bound before the assignment releases the old one, so the system
            // cannot hand out the same number again.
            _control = Poco::Net::DatagramSocket(Poco::Net::SocketAddress(Host, 0), false);
        }
    }
    // With the same port number, an answer from the second host differs from a normal one in its
    // address alone. If the number is taken there, the port differs as well.
    try
    {
        _second.bind(Poco::Net::SocketAddress(SecondHost, _control.address().port()), false);
    }
    catch (const Poco::Exception&)
    {
        _second.bind(Poco::Net::SocketAddress(SecondHost, 0), false);
    }
    _listener.listen();
    try
    {
        _discovery.joinGroup(Poco::Net::IPAddress(kSystemSetupGroup),
                             Poco::Net::NetworkInterface::forAddress(Poco::Net::IPAddress(Host)));
    }
    catch (const Poco::Exception&)
    {
        // Without the group only the searches go unanswered; every other service still works.
    }
    // Wraps a member function as a Handler, so that the defaults sit in the same map as the
    // handlers a test installs and setHandler() can replace them one by one.
    const auto bind = [this](std::uint16_t type, void (FakeKnxNetIpServer::*handler)(const Exchange&)) {
        _handlers[type] = [handler](FakeKnxNetIpServer& server, const Exchange& exchange) {
            (server.*handler)(exchange);
        };
    };
    bind(kConnectRequest, &FakeKnxNetIpServer::handleConnect);
    bind(kConnectionStateRequest, &FakeKnxNetIpServer::handleConnectionState);
    bind(kDisconnectRequest, &FakeKnxNetIpServer::handleDisconnectRequest);
    bind(kDisconnectResponse, &FakeKnxNetIpServer::handleDisconnectResponse);
    bind(kTunnelingRequest, &FakeKnxNetIpServer::handleTunneling);
    bind(kDeviceConfigurationRequest, &FakeKnxNetIpServer::handleDeviceConfiguration);
    bind(kSearchRequest, &FakeKnxNetIpServer::handleSearch);
    bind(kDescriptionRequest, &FakeKnxNetIpServer::handleDescription);
    bind(kSearchRequestExtended, &FakeKnxNetIpServer::handleExtendedSearch);
    // Get and Set share one handler, which tells them apart by the low octet of the service type.
    bind(kFeatureGet, &FakeKnxNetIpServer::handleFeature);
    bind(kFeatureSet, &FakeKnxNetIpServer::handleFeature);
    // Started last, because run() uses the sockets and the handler map at once.
    _thread = std::thread([this] { run(); });
}

// The thread sees _stop at the head of its next pass and has to be joined before the sockets and
// maps it uses are destroyed. Destroying the server from one of its own handlers would make the
// thread wait for itself.
FakeKnxNetIpServer::~FakeKnxNetIpServer()
{
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        _stop = true;
    }
    _changed.notify_all();
    _thread.join();
}

unsigned short FakeKnxNetIpServer::udpPort() const
{
    return _control.address().port();
}

unsigned short FakeKnxNetIpServer::dataPort() const
{
    return _data.address().port();
}

// The same number as udpPort(), unless the constructor ran out of tries.
unsigned short FakeKnxNetIpServer::tcpPort() const
{
    return _listener.address().port();
}

// The system picks this number at bind, so a client under test has to be told to send its searches
// here.
unsigned short FakeKnxNetIpServer::discoveryPort() const
{
    return _discovery.address().port();
}

// The function runs under the mutex, so a handler sees all of its changes or none. It must not
// wait for traffic, because the server's thread stands still until it returns.
void FakeKnxNetIpServer::configure(const std::function<void(Script&)>& f)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    f(_script);
}

// Replaces the handler for this service type, a default one included. Handlers run on the server's
// thread with the mutex held; since the mutex is recursive, they may call reply() and the send
// methods.
void FakeKnxNetIpServer::setHandler(std::uint16_t serviceType, Handler handler)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _handlers[serviceType] = std::move(handler);
}

// Models are asked in the order they were added, and the first whose onSent() returns true ends
// the search.
void FakeKnxNetIpServer::addModel(std::shared_ptr<SimulatedDeviceModel> model)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _models.push_back(std::move(model));
}

// The length field counts the 6 header octets too: service 0x0208 with the body 15 00 becomes 06
// 10 02 08 00 08 15 00.
Bytes FakeKnxNetIpServer::frame(std::uint16_t serviceType, const Bytes& body)
{
    const std::size_t total = 6 + body.size();
    Bytes bytes{0x06, 0x10, hi(serviceType), lo(serviceType), hi(static_cast<unsigned int>(total)),
                lo(static_cast<unsigned int>(total))};
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// The server's thread

void FakeKnxNetIpServer::run()
{
    std::unique_lock<std::recursive_mutex> lock(_mutex);
    while (!_stop)
    {
        // Sends what has fallen due, earliest first, before looking at the sockets. Each entry is
        // moved out and erased before its frame goes out.
        while (!_due.empty() && _due.begin()->first <= Clock::now())
        {
            Due due = std::move(_due.begin()->second);
            _due.erase(_due.begin());
            // A service type marks a request of the server's own: its header is built only now, so
            // it takes the sequence counter of the moment of sending, and it is dropped if its
            // channel has ended. Type 0 marks a complete frame that is sent as it is.
            if (due.serviceType != 0)
                sendOwnRequest(due.channel, due.serviceType, due.bytes);
            else
                sendUnlocked(due.transport, due.bytes, due.fromSpoofer ? &_spoofer : &_control, due.to);
        }
        // After a pass that served something the thread looks again without sleeping, since more
        // may be waiting.
        bool busy = false;
        try
        {
            for (Poco::Net::DatagramSocket* socket : {&_control, &_data, static_cast<Poco::Net::DatagramSocket*>(&_discovery)})
                if (readable(*socket))
                {
                    serveUdp(*socket);
                    busy = true;
                }
            if (readable(_listener))
            {
                // Stream numbers count up and are not reused. The newest one is where TCP frames
                // go when the sender names no stream.
                _lastStream = _nextStream++;
                _streams[_lastStream].socket = _listener.acceptConnection();
                // Turns off the collecting of small writes, so that frames sent separately are not
                // held back until the client acknowledges the previous one.
                _streams[_lastStream].socket.setNoDelay(true);
                busy = true;
            }
            // The numbers are collected first because serveTcp() may erase streams from the map,
            // which would invalidate this iteration.
            std::vector<int> ready;
            for (auto& [id, stream] : _streams)
                if (readable(stream.socket))
                    ready.push_back(id);
            for (int id : ready)
            {
                serveTcp(id);
                busy = true;
            }
        }
        catch (const Poco::Exception&)
        {
            // A client that went away in the middle of a read; the next pass goes on.
        }
        if (!busy)
            waitForTraffic(lock);
    }
}

// Expects the mutex to be locked exactly once by this thread: unlock() gives back a single level,
// and with a second one held the other threads would stay shut out during the poll.
void FakeKnxNetIpServer::waitForTraffic(std::unique_lock<std::recursive_mutex>& lock)
{
    // The sockets wake the pass when a frame arrives; what other threads change (a frame
    // scheduled, the stop) is seen within kIdlePoll.
    std::vector<pollfd> sockets;
    const auto watch = [&sockets](const Poco::Net::Socket& socket) {
        sockets.push_back(pollfd{socket.impl()->sockfd(), POLLIN, 0});
    };
    for (const Poco::Net::Socket* socket :
         {static_cast<const Poco::Net::Socket*>(&_control), static_cast<const Poco::Net::Socket*>(&_data),
          static_cast<const Poco::Net::Socket*>(&_discovery), static_cast<const Poco::Net::Socket*>(&_listener)})
        watch(*socket);
    for (const auto& stream : _streams)
        watch(stream.second.socket);
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kIdlePoll);
    // Rounded up, because a frame due in 0.4 ms would otherwise give a wait of 0 and the loop
    // would spin until then. That case waits 1 ms, an overdue frame waits 0, and one due in 50 ms
    // leaves the wait at kIdlePoll.
    if (!_due.empty())
        wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(std::max(
                                  _due.begin()->first - Clock::now(), Clock::duration::zero())));
    // Other threads get their turn here and may even close a stream that is being polled. The
    // result of poll is therefore ignored; it ends the sleep, and the next pass asks every socket
    // afresh.
    lock.unlock();
    ::poll(sockets.data(), static_cast<nfds_t>(sockets.size()), static_cast<int>(wait.count()));
    lock.lock();
}

// Reads one datagram, of which at most 2048 octets are kept. An empty one is neither logged nor
// dispatched.
void FakeKnxNetIpServer::serveUdp(Poco::Net::DatagramSocket& socket)
{
    std::uint8_t buffer[2048];
    Exchange exchange{Transport::Udp, {}, {}};
    const int n = socket.receiveFrom(buffer, sizeof(buffer), exchange.sender);
    if (n <= 0)
        return;
    exchange.request.assign(buffer, buffer + n);
    // _udpClient is where sendUnlocked() sends when no destination is given. A search arriving
    // from another socket in the middle of a connection must not redirect those frames.
    if (!isDiscovery(serviceTypeOf(exchange.request)))
        _udpClient = exchange.sender;
    log(Direction::Received, Transport::Udp, exchange.request);
    dispatch(exchange);
}

// Reads once and cuts the octets into frames by their length fields. An incomplete frame stays in
// the stream's pending buffer until a later read completes it: after 20 octets holding a frame of
// 16, one frame is dispatched and 4 octets remain.
void FakeKnxNetIpServer::serveTcp(int id)
{
    const auto found = _streams.find(id);
    if (found == _streams.end())
        return;
    Bytes& pending = found->second.pending;
    std::uint8_t buffer[2048];
    // Stays 0 if the read throws, so a broken connection is handled like one the client closed.
    int n = 0;
    try
    {
        n = found->second.socket.receiveBytes(buffer, sizeof(buffer));
    }
    catch (const Poco::Exception&)
    {
    }
    if (n <= 0)
    {
        endStream(id);
        return;
    }
    pending.insert(pending.end(), buffer, buffer + n);
    std::size_t i = 0;
    std::vector<Exchange> exchanges;
    while (pending.size() - i >= 6)
    {
        const std::size_t total = static_cast<std::size_t>((pending[i + 4] << 8) | pending[i + 5]);
        // No frame can start here, so the search moves on by one octet until a plausible header
        // turns up; the octets passed over are dropped without being logged.
        if (pending[i] != 6 || total < 6)
        {
            ++i;
            continue;
        }
        if (pending.size() - i < total)
            break;
        exchanges.push_back(Exchange{Transport::Tcp,
                                     Bytes(pending.begin() + static_cast<std::ptrdiff_t>(i),
                                           pending.begin() + static_cast<std::ptrdiff_t>(i + total)),
                                     {},
                                     id});
        i += total;
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(i));
    // While _writes is set, sendUnlocked() collects TCP frames instead of writing them. All
    // answers to the frames of this read then leave in one write for each stream.
    if (_script.oneWritePerRead)
        _writes.emplace();
    // A handler may end the stream, so the frames are dispatched after the buffer is left.
    for (const Exchange& exchange : exchanges)
    {
        log(Direction::Received, Transport::Tcp, exchange.request);
        dispatch(exchange);
    }
    if (!_writes)
        return;
    // Taken out and reset before writing, so that later frames go straight to their sockets again.
    const std::map<int, Bytes> writes = std::move(*_writes);
    _writes.reset();
    for (const auto& [stream, octets] : writes)
    {
        // A handler may have ended the stream in the meantime. Its octets are then discarded,
        // although the log already lists them as sent.
        const auto found = _streams.find(stream);
        if (found == _streams.end())
            continue;
        try
        {
            found->second.socket.sendBytes(octets.data(), static_cast<int>(octets.size()));
        }
        catch (const Poco::Exception&)
        {
            endStream(stream);
        }
    }
}

// A type without a handler stays unanswered, but the log already holds the frame, so a test can
// still see that it arrived.
void FakeKnxNetIpServer::dispatch(const Exchange& exchange)
{
    if (exchange.request.size() < 6)
        return;
    const std::uint16_t type = static_cast<std::uint16_t>((exchange.request[2] << 8) | exchange.request[3]);
    const auto handler = _handlers.find(type);
    if (handler != _handlers.end())
        handler->second(*this, exchange);
}

// Waking _changed makes waitFor() test its predicate against the longer log. The caller holds the
// mutex.
void FakeKnxNetIpServer::log(Direction direction, Transport transport, const Bytes& bytes)
{
    _log.push_back(LoggedFrame{direction, transport, bytes, Clock::now()});
    _changed.notify_all();
}

// Sending

void FakeKnxNetIpServer::sendUnlocked(Transport transport, const Bytes& frame, Poco::Net::DatagramSocket* from,
                                      const std::optional<Poco::Net::SocketAddress>& to, std::optional<int> stream)
{
    // Over TCP the socket and the destination address are ignored; the stream number decides, or
    // else the newest stream. If that stream is gone, nothing is sent or logged.
    if (transport == Transport::Tcp)
    {
        const auto found = _streams.find(stream.value_or(_lastStream));
        if (found == _streams.end())
            return;
        // Logged before the write, so a frame counts as sent even if the write fails or _writes
        // holds it back.
        log(Direction::Sent, transport, frame);
        if (_writes)
        {
            Bytes& octets = (*_writes)[found->first];
            octets.insert(octets.end(), frame.begin(), frame.end());
            return;
        }
        try
        {
            found->second.socket.sendBytes(frame.data(), static_cast<int>(frame.size()));
        }
        catch (const Poco::Exception&)
        {
            // A failed write ends the stream and removes its channels. Callers must not use a
            // pointer to a TCP channel after sending on it.
            endStream(found->first);
        }
        return;
    }
    // Falls back to the last UDP client. Before any client has spoken there is no destination, and
    // the frame is dropped without a log entry.
    const std::optional<Poco::Net::SocketAddress>& destination = to ? to : _udpClient;
    if (!destination)
        return;
    log(Direction::Sent, transport, frame);
    outgoing(from).sendTo(frame.data(), static_cast<int>(frame.size()), *destination);
}

// No socket given means the control socket. Only that one is swapped for the second host's; frames
// from the data socket, the spoofer or the stranger keep their origin.
Poco::Net::DatagramSocket& FakeKnxNetIpServer::outgoing(Poco::Net::DatagramSocket* from)
{
    Poco::Net::DatagramSocket& socket = from != nullptr ? *from : _control;
    return &socket == &_control && _script.answerFromSecondHost ? _second : socket;
}

void FakeKnxNetIpServer::send(Transport transport, const Bytes& frame)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    sendUnlocked(transport, frame, transport == Transport::Udp ? &requestSocket() : nullptr);
}

// The octets need not form one frame: a test can pass a fragment or several frames at once. Each
// call makes one log entry, whose service type is read from octets 2 and 3 of what was passed.
void FakeKnxNetIpServer::sendStream(const Bytes& octets)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    sendUnlocked(Transport::Tcp, octets);
}

// Ends all open streams, not just the newest. The numbers are collected first because endStream()
// erases from the map being walked.
void FakeKnxNetIpServer::closeStream()
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    std::vector<int> ids;
    for (auto& [id, stream] : _streams)
    {
        stream.socket.shutdown();
        ids.push_back(id);
    }
    for (int id : ids)
        endStream(id);
}

// A TCP channel lives no longer than its stream, so the channels of this stream go with it. The
// transport is compared too, which leaves UDP channels alone whatever stream number they hold.
// Calling it for a stream already gone does nothing.
void FakeKnxNetIpServer::endStream(int id)
{
    const auto found = _streams.find(id);
    if (found == _streams.end())
        return;
    found->second.socket.close();
    _streams.erase(found);
    for (auto it = _channels.begin(); it != _channels.end();)
        it = it->second.transport == Transport::Tcp && it->second.stream == id ? _channels.erase(it) : std::next(it);
}

// Uses the sender and the stream of the request itself, so the answer finds its way back even if
// another client has become the latest one since.
void FakeKnxNetIpServer::reply(const Exchange& exchange, const Bytes& frame)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    sendUnlocked(exchange.transport, frame, &_control, exchange.sender, exchange.stream);
}

// Matches the data endpoint that handleConnect() announces, so the server's own requests come from
// the port the client was told.
Poco::Net::DatagramSocket& FakeKnxNetIpServer::requestSocket()
{
    return _script.separateDataEndpoint ? _data : _control;
}

// Takes one entry for each call, so the script's entries apply to successive requests in order.
// Once the queue is empty, the default Ack applies.
FakeKnxNetIpServer::Ack FakeKnxNetIpServer::nextAck(std::deque<Ack>& acks)
{
    if (acks.empty())
        return Ack();
    const Ack ack = acks.front();
    acks.pop_front();
    return ack;
}

// The pointer holds until the channel is erased, which a disconnect or the end of its stream does.
FakeKnxNetIpServer::Channel* FakeKnxNetIpServer::findChannel(std::uint8_t id)
{
    const auto it = _channels.find(id);
    return it == _channels.end() ? nullptr : &it->second;
}

std::size_t FakeKnxNetIpServer::countChannels(std::uint8_t connectionType) const
{
    return static_cast<std::size_t>(std::count_if(_channels.begin(), _channels.end(), [&](const auto& entry) {
        return entry.second.connectionType == connectionType;
    }));
}

// Hands out the current value and advances it, so call it once for each frame. Without a current
// channel it gives 0.
std::uint8_t FakeKnxNetIpServer::nextSendCounter()
{
    Channel* channel = findChannel(_currentChannel);
    return channel != nullptr ? channel->sendCounter++ : 0;
}

void FakeKnxNetIpServer::sendOwnRequest(std::uint8_t channelId, std::uint16_t serviceType, const Bytes& payload)
{
    Channel* channel = findChannel(channelId);
    if (channel == nullptr)
        return; // the channel ended before the request was due
    // The connection header: its length of 4, the channel, the sequence counter and a zero octet.
    // Taking the counter here advances it even if the write below fails.
    Bytes body{0x04, channelId, channel->sendCounter++, 0x00};
    append(body, payload);
    const bool udp = channel->transport == Transport::Udp;
    sendUnlocked(channel->transport, frame(serviceType, body), udp ? &requestSocket() : nullptr, channel->client,
                 channel->stream);
}

void FakeKnxNetIpServer::sendTunnelingRequest(const Bytes& cemi, const Request& request)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    sendShapedRequest(kTunnelingRequest, cemi, request);
}

// Builds a request that may be wrong on purpose. A counter given by the test leaves the channel's
// own counter as it is, and a channel id given by the test changes the header only: the frame
// still goes to the client of the current channel.
void FakeKnxNetIpServer::sendShapedRequest(std::uint16_t serviceType, const Bytes& payload, const Request& request)
{
    const std::uint8_t counter = request.sequenceCounter ? *request.sequenceCounter : nextSendCounter();
    Bytes body{0x04, request.channelId.value_or(_currentChannel), counter, 0x00};
    append(body, payload);
    Bytes bytes = frame(serviceType, body);
    // Cut and padded after the header was written, so the stated length stays that of the whole
    // frame: 21 octets with a cut of 3 send 18 that still claim 21. The minimum keeps a cut larger
    // than the frame from wrapping around; it leaves nothing.
    bytes.resize(bytes.size() - std::min(request.cut, bytes.size()));
    bytes.insert(bytes.end(), request.pad, 0x00);
    // If a request asks for both, the stranger wins. It sends from another address, whereas the
    // spoofer sends from the server's address with another port.
    Poco::Net::DatagramSocket* from = request.fromStranger ? &_stranger
                                      : request.fromSpoofer ? &_spoofer
                                                            : &requestSocket();
    const Channel* channel = findChannel(_currentChannel);
    sendUnlocked(request.transport, bytes, request.transport == Transport::Udp ? from : nullptr,
                 channel != nullptr ? channel->client : std::nullopt,
                 channel != nullptr && channel->transport == Transport::Tcp ? std::optional<int>(channel->stream)
                                                                             : std::nullopt);
}

// The channel stays open after this call; it goes when the client's DISCONNECT_RESPONSE reaches
// handleDisconnectResponse(). The body names the control endpoint. An unknown channel is still
// named in the frame, which then goes to the latest client.
void FakeKnxNetIpServer::sendDisconnectRequest(std::uint8_t channelId, Transport transport)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    const Channel* channel = findChannel(channelId);
    sendUnlocked(transport, frame(kDisconnectRequest, {channelId, 0x00, 0x08, 0x01, 127, 0, 0, 1, hi(udpPort()),
                                                       lo(udpPort())}),
                 nullptr, channel != nullptr ? channel->client : std::nullopt,
                 channel != nullptr && channel->transport == Transport::Tcp ? std::optional<int>(channel->stream)
                                                                             : std::nullopt);
}

// Queues the entry for the server's thread, counting the delay from now. The caller holds the
// mutex.
void FakeKnxNetIpServer::scheduleUnlocked(Clock::duration delay, Due due)
{
    _due.emplace(Clock::now() + delay, std::move(due));
    _changed.notify_all();
}

// The default handlers

void FakeKnxNetIpServer::handleConnect(const Exchange& exchange)
{
    if (!_script.answerConnect)
        return;
    // The CRI's connection type follows the two endpoints.
    const std::uint8_t type = exchange.request.size() > 23 ? exchange.request[23] : kTunnelConnection;
    // A request too short to hold a connection type is treated as one for a tunnel.
    const bool management = type == kManagementConnection;
    std::uint8_t status = _script.connectStatus;
    // Two statuses open a channel, 0x00 and kKnxConnectionError, so the limit matters only for
    // them. Channels are counted by type: with maxChannels at 1, a second tunnel is refused while
    // a management connection can still be opened.
    if ((status == 0x00 || status == kKnxConnectionError) &&
        countChannels(type) >= (management ? _script.maxManagementChannels : _script.maxChannels))
        status = kNoMoreConnections;
    if (status != 0x00 && status != kKnxConnectionError)
    {
        reply(exchange, frame(kConnectResponse, {0x00, status}));
        return;
    }
    std::optional<std::uint16_t> address;
    if (!management)
    {
        // A requesting CRI is 6 octets long and names the address behind the layer.
        const Bytes& request = exchange.request;
        const bool requesting = request.size() >= 28 && request[22] == 0x06;
        // Zero asks for any free address. A failed request for a particular one is answered with
        // kConnectionInUse, also when that address is not among the slots.
        address = assignTunnelAddress(requesting ? static_cast<std::uint16_t>((request[26] << 8) | request[27]) : 0);
        if (!address)
        {
            reply(exchange, frame(kConnectResponse, {0x00, requesting ? kConnectionInUse : kNoMoreConnections}));
            return;
        }
    }
    std::uint8_t channel = static_cast<std::uint8_t>(_script.firstChannelId + _nextChannel++);
    // Channel 0 stands for "none" in a refusal, so it is skipped: a first id of 0xFF plus a count
    // of 1 wraps to 0, and the next count gives 1.
    if (channel == 0)
        channel = static_cast<std::uint8_t>(_script.firstChannelId + _nextChannel++);
    const bool udp = exchange.transport == Transport::Udp;
    // The client's address is kept for UDP only; TCP channels are reached through their stream
    // number.
    _channels[channel] = Channel{type, exchange.transport,
                                 udp ? std::optional<Poco::Net::SocketAddress>(exchange.sender) : std::nullopt};
    _channels[channel].stream = exchange.stream;
    if (!management)
    {
        _channels[channel].address = *address;
        // Only tunnels become the current channel, so opening a management connection does not
        // divert the frames a test sends.
        _currentChannel = channel;
    }
    const unsigned short port = _script.separateDataEndpoint ? dataPort() : udpPort();
    Bytes body{channel, status};
    // The data endpoint is all zeros over TCP, with protocol code 2, and all zeros over UDP when
    // the script wants the client to answer to the sender. Otherwise it names the port of
    // requestSocket(). The local name hides the hpai() function in this scope.
    const Bytes hpai = !udp                          ? Bytes{0x08, 0x02, 0, 0, 0, 0, 0, 0}
                       : _script.routeBackDataEndpoint ? Bytes{0x08, 0x01, 0, 0, 0, 0, 0, 0}
                                                       : Bytes{0x08, 0x01, 127, 0, 0, 1, hi(port), lo(port)};
    body.insert(body.end(), hpai.begin(), hpai.end());
    append(body, management ? Bytes{0x02, kManagementConnection}
                            : Bytes{0x04, kTunnelConnection, hi(*address), lo(*address)});
    reply(exchange, frame(kConnectResponse, body));
}

// The scripted status applies to open channels; any other id gets kConnectionIdError. Control
// services have no connection header, so the channel is the first octet of the body.
void FakeKnxNetIpServer::handleConnectionState(const Exchange& exchange)
{
    if (!_script.answerConnectionState || exchange.request.size() < 7)
        return;
    const std::uint8_t channel = exchange.request[6];
    const std::uint8_t status = findChannel(channel) != nullptr ? _script.connectionStateStatus : kConnectionIdError;
    reply(exchange, frame(kConnectionStateResponse, {channel, status}));
}

// The channel ends even if the script keeps the response back, as if the answer had been lost on
// the way. An unknown channel is confirmed with status 0 as well.
void FakeKnxNetIpServer::handleDisconnectRequest(const Exchange& exchange)
{
    if (exchange.request.size() < 7)
        return;
    const std::uint8_t channel = exchange.request[6];
    _channels.erase(channel);
    if (_script.answerDisconnect)
        reply(exchange, frame(kDisconnectResponse, {channel, 0x00}));
}

void FakeKnxNetIpServer::handleDisconnectResponse(const Exchange& exchange)
{
    if (exchange.request.size() >= 7)
        _channels.erase(exchange.request[6]);
}

void FakeKnxNetIpServer::handleTunneling(const Exchange& exchange)
{
    handleData(exchange, TunnelingService);
}

void FakeKnxNetIpServer::handleDeviceConfiguration(const Exchange& exchange)
{
    handleData(exchange, ManagementService);
}

// Takes in one data request, which needs 6 octets of header and 4 of connection header. The models
// see its cEMI frame only if the channel is known, of the right kind and, over UDP, if the counter
// is the expected one.
void FakeKnxNetIpServer::handleData(const Exchange& exchange, const DataService& service)
{
    const Bytes& request = exchange.request;
    if (request.size() < 10)
        return;
    const std::uint8_t channelId = request[7];
    const std::uint8_t counter = request[8];
    const bool udp = exchange.transport == Transport::Udp;
    Channel* channel = findChannel(channelId);
    const bool ours = channel != nullptr && channel->connectionType == service.connectionType;
    // With 5 expected, a request numbered 5 is accepted and 6 is expected next. If the client
    // repeats 5 because its acknowledgement was dropped, the repetition is acknowledged below but
    // does not reach the models again. Over TCP the counter is not checked.
    const bool inSequence = ours && (!udp || counter == channel->expectedCounter);
    if (udp && inSequence)
        ++channel->expectedCounter;

    // Collected rather than sent at once, because the script decides whether they leave before or
    // after the acknowledgement.
    std::vector<std::pair<Bytes, std::chrono::milliseconds>> answers;
    if (inSequence)
    {
        const Bytes cemi(request.begin() + 10, request.end());
        // Refers to the local list, so a model may call it only during onSent() and must not keep
        // it.
        const SimulatedAnswer collect = [&answers](Bytes bytes, std::chrono::milliseconds delay) {
            answers.emplace_back(std::move(bytes), delay);
        };
        for (const auto& model : _models)
            if (model->onSent(cemi, collect))
                break;
    }
    // Called once for the answers without delay and once for the delayed ones. A delayed answer is
    // queued with its service type and bare cEMI frame, so its counter is taken when it is sent.
    const auto sendAnswers = [&](bool immediate) {
        for (const auto& [cemi, delay] : answers)
        {
            if ((delay.count() == 0) != immediate)
                continue;
            if (immediate)
                sendOwnRequest(channelId, service.request, cemi);
            else
                scheduleUnlocked(delay, Due{exchange.transport, service.request, cemi, channelId, std::nullopt, false});
        }
    };

    // inSequence implies that the channel was found, so the pointer is not null here.
    const auto echo = [&] {
        if (inSequence && _script.framing)
            echoOddly(service, *channel, channelId, Bytes(request.begin() + 10, request.end()));
    };
    if (udp)
    {
        const Ack ack = nextAck(_script.*service.acks);
        if (_script.confirmBeforeAck)
            sendAnswers(true);
        // Repeats the channel and counter of the request unless the script replaces one of them.
        const Bytes ackFrame =
            frame(service.ack, {0x04, ack.channelId.value_or(channelId), ack.sequenceCounter.value_or(counter), ack.status});
        // A delayed acknowledgement is queued as a complete frame. Answers without delay do not
        // wait for it, so they overtake it even when confirmBeforeAck is off.
        if (!ack.drop && ack.delay.count() == 0)
            reply(exchange, ackFrame);
        else if (!ack.drop)
            scheduleUnlocked(ack.delay, Due{exchange.transport, 0, ackFrame, 0, exchange.sender, false});
        echo();
        if (!_script.confirmBeforeAck)
            sendAnswers(true);
    }
    else
    {
        // Over TCP nothing is acknowledged and the script's queue is left untouched. The echo has
        // to come first: a failed write in sendAnswers() could end the stream and erase the
        // channel that the echo refers to.
        echo();
        sendAnswers(true);
    }
    sendAnswers(false);
}

// Hands the request back in the shape the script's framing gives it, with L_Data.req turned into
// L_Data.con and other message codes left alone.
void FakeKnxNetIpServer::echoOddly(const DataService& service, const Channel& channel, std::uint8_t channelId,
                                   const Bytes& cemi)
{
    constexpr std::uint8_t LDataReq = 0x11;
    constexpr std::uint8_t LDataCon = 0x2E;
    OddFraming::Carried carried;
    carried.serviceType = service.request;
    // Carries the number before the next one to be used and does not advance the counter: a
    // sendCounter of 3 gives 2, and 0 wraps to 255.
    carried.connectionHeader = {0x04, channelId, static_cast<std::uint8_t>(channel.sendCounter - 1), 0x00};
    carried.cemi = cemi;
    if (!carried.cemi.empty() && carried.cemi[0] == LDataReq)
        carried.cemi[0] = LDataCon;
    if (channel.transport == Transport::Tcp)
    {
        const Bytes octets = _script.framing->stream(carried);
        if (!octets.empty())
            sendUnlocked(Transport::Tcp, octets, nullptr, std::nullopt, channel.stream);
        return;
    }
    for (const Bytes& datagram : _script.framing->datagrams(carried))
        sendUnlocked(Transport::Udp, datagram, &requestSocket(), channel.client);
}

// Reads the feature id from octet 10 and the value from octet 12 on. A feature in the script
// decides its own answer; the others go to defaultFeature().
void FakeKnxNetIpServer::handleFeature(const Exchange& exchange)
{
    const Bytes& request = exchange.request;
    if (request.size() < 12)
        return;
    const std::uint8_t channel = request[7];
    const std::uint8_t counter = request[8];
    const std::uint8_t featureId = request[10];
    if (exchange.transport == Transport::Udp)
    {
        // Feature requests count in the channel's receive sequence like tunnelling requests.
        if (Channel* own = findChannel(channel); own != nullptr && counter == own->expectedCounter)
            ++own->expectedCounter;
        const Ack ack = nextAck(_script.acks);
        // A dropped acknowledgement ends the matter here, so no feature response follows either.
        if (ack.drop)
            return;
        reply(exchange, frame(kTunnelingAck, {0x04, ack.channelId.value_or(channel),
                                              ack.sequenceCounter.value_or(counter), ack.status}));
    }
    const bool set = request[3] == lo(kFeatureSet);
    const Bytes requested(request.begin() + 12, request.end());
    const auto it = _script.features.find(featureId);
    if (it == _script.features.end())
    {
        const auto [returnCode, value] = defaultFeature(channel, featureId, set, requested);
        Bytes payload{featureId, returnCode};
        append(payload, value);
        sendOwnRequest(channel, kFeatureResponse, payload);
        return;
    }
    const Feature& feature = it->second;
    if (!feature.answer)
        return;
    Bytes payload{feature.answerFeatureId.value_or(featureId), feature.returnCode};
    // A Set with no scripted value is answered with the value the client sent; a Get then gets an
    // empty one.
    append(payload, feature.value.empty() && set ? requested : feature.value);
    sendOwnRequest(channel, kFeatureResponse, payload);
}

std::pair<std::uint8_t, FakeKnxNetIpServer::Bytes>
FakeKnxNetIpServer::defaultFeature(std::uint8_t channelId, std::uint8_t featureId, bool set, const Bytes& value)
{
    Channel* channel = findChannel(channelId);
    // Gives a return code and a value. Ids without a case succeed and return the octets that came
    // with the request.
    switch (featureId)
    {
    case 3:
        return {0x00, {_script.busConnected}};
    case 4:
        return {0x00, {hi(_script.manufacturerCode), lo(_script.manufacturerCode)}};
    case 6:
        if (channel == nullptr)
            return {kVoidData, {}};
        // A Set has to name one of the device's slots that no other tunnel uses; otherwise the
        // channel keeps its address and the answer is kVoidData. The channel itself is left out of
        // the check, so setting the address it already has succeeds. A value shorter than 2 octets
        // is looked up as address 0.
        if (set)
        {
            const std::uint16_t address = value.size() >= 2 ? static_cast<std::uint16_t>((value[0] << 8) | value[1]) : 0;
            const auto& tunnelling = _script.device.tunnelling;
            const bool slot = tunnelling && std::any_of(tunnelling->slots.begin(), tunnelling->slots.end(),
                                                        [address](const auto& s) { return s.first == address; });
            if (!slot || addressInUse(address, channelId))
                return {kVoidData, {}};
            channel->address = address;
        }
        return {0x00, {hi(channel->address), lo(channel->address)}};
    case 7: {
        // Without tunnelling information the length is 254, sent as 00 FE.
        const std::uint16_t length = _script.device.tunnelling ? _script.device.tunnelling->maxApduLength : 254;
        return {0x00, {hi(length), lo(length)}};
    }
    case 8:
        // Only a first octet of 1 turns this on; an empty value turns it off. The flag belongs to
        // the whole server, not to one channel.
        if (set)
            _featureInfo = !value.empty() && value[0] == 0x01;
        return {0x00, {static_cast<std::uint8_t>(_featureInfo ? 1 : 0)}};
    default:
        return {0x00, value};
    }
}

// Without slots, each tunnel gets the script's one address, whatever was requested. With slots
// 0x1101 and 0x1102 and the first in use, a request for any address gets 0x1102 and a request for
// 0x1101 gets nothing.
std::optional<std::uint16_t> FakeKnxNetIpServer::assignTunnelAddress(std::uint16_t requested) const
{
    const auto& tunnelling = _script.device.tunnelling;
    if (!tunnelling || tunnelling->slots.empty())
        return _script.tunnelAddress;
    for (const auto& slot : tunnelling->slots)
        if ((requested == 0 || slot.first == requested) && !addressInUse(slot.first, 0))
            return slot.first;
    return std::nullopt;
}

// The excepted channel lets a tunnel ask about its own address. Passing 0 excepts none, since
// handleConnect() gives out no channel 0.
bool FakeKnxNetIpServer::addressInUse(std::uint16_t address, std::uint8_t except) const
{
    for (const auto& [id, channel] : _channels)
        if (id != except && channel.connectionType == kTunnelConnection && channel.address == address)
            return true;
    return false;
}

// Sent whether or not the client has enabled feature infos; a test that cares can ask
// featureInfoEnabled(). Without a current channel nothing goes out.
void FakeKnxNetIpServer::sendFeatureInfo(std::uint8_t feature, const Bytes& value)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    Bytes payload{feature, 0x00};
    append(payload, value);
    sendOwnRequest(_currentChannel, kFeatureInfo, payload);
}

// Unlike the shorter form, this one sends even without a current channel, and the request can
// distort the frame.
void FakeKnxNetIpServer::sendFeatureInfo(std::uint8_t feature, const Bytes& value, const Request& request)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    Bytes payload{feature, 0x00};
    append(payload, value);
    sendShapedRequest(kFeatureInfo, payload, request);
}

std::map<std::uint8_t, std::uint16_t> FakeKnxNetIpServer::tunnelAddresses() const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    std::map<std::uint8_t, std::uint16_t> out;
    for (const auto& [id, channel] : _channels)
        if (channel.connectionType == kTunnelConnection)
            out[id] = channel.address;
    return out;
}

bool FakeKnxNetIpServer::featureInfoEnabled() const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _featureInfo;
}

// Answers the three discovery services, which differ in their part of the script, the response
// type and the body. A request needs 14 octets, the header and one endpoint.
void FakeKnxNetIpServer::answerDiscovery(const Exchange& exchange, Discovery Script::*kind, std::uint16_t responseType,
                                         const std::function<Bytes(const Device&)>& body)
{
    Discovery& discovery = _script.*kind;
    if (!discovery.answer || exchange.request.size() < 14)
        return;
    Replies replies{Reply()};
    // One scripted entry is used up by each request and replaces the single default reply. An
    // empty entry therefore leaves that one request unanswered.
    if (!discovery.scripted.empty())
    {
        replies = std::move(discovery.scripted.front());
        discovery.scripted.pop_front();
    }
    // The endpoint the request names; 0.0.0.0 or port 0 asks for an answer to the sender.
    const Bytes& request = exchange.request;
    const unsigned short port = static_cast<unsigned short>((request[12] << 8) | request[13]);
    const bool routeBack = port == 0 || (request[8] == 0 && request[9] == 0 && request[10] == 0 && request[11] == 0);
    const Poco::Net::SocketAddress to =
        routeBack ? exchange.sender
                  : Poco::Net::SocketAddress(Poco::Net::IPAddress(&request[8], 4), port);
    for (const Reply& reply : replies)
    {
        // Stray octets go out as they are, without a header being added. The frame is built now
        // even when it is delayed, so later changes to the script do not affect it.
        Bytes octets = reply.stray ? *reply.stray
                                   : frame(reply.serviceType.value_or(responseType), body(reply.device.value_or(_script.device)));
        Due due{Transport::Udp, 0, std::move(octets), 0, to, reply.fromSpoofer};
        if (reply.delay.count() == 0)
            sendUnlocked(Transport::Udp, due.bytes, due.fromSpoofer ? &_spoofer : &_control, due.to);
        else
            scheduleUnlocked(reply.delay, std::move(due));
    }
}

void FakeKnxNetIpServer::handleSearch(const Exchange& exchange)
{
    answerDiscovery(exchange, &Script::search, kSearchResponse, [this](const Device& device) {
        Bytes body = hpai(Host, udpPort());
        append(body, description(device));
        return body;
    });
}

void FakeKnxNetIpServer::handleDescription(const Exchange& exchange)
{
    answerDiscovery(exchange, &Script::description, kDescriptionResponse, description);
}

void FakeKnxNetIpServer::handleExtendedSearch(const Exchange& exchange)
{
    // The blocks 06 and 07 are included only if the request asks for them and the device has them;
    // the extended device block is sent whenever the device has one.
    const std::vector<std::uint8_t> requested = requestedDibs(exchange.request);
    const auto asked = [&](std::uint8_t type) {
        return std::find(requested.begin(), requested.end(), type) != requested.end();
    };
    answerDiscovery(exchange, &Script::extendedSearch, kSearchResponseExtended, [&](const Device& device) {
        Bytes body = hpai(Host, udpPort());
        append(body, deviceInformationDib(device));
        append(body, familiesDib(0x02, device.families));
        if (asked(0x06) && !device.secureFamilies.empty())
            append(body, familiesDib(0x06, device.secureFamilies));
        if (asked(0x07) && device.tunnelling)
            append(body, tunnellingDib(*device.tunnelling));
        if (device.extended)
            append(body, extendedDeviceDib(*device.extended));
        return body;
    });
}

// What happened

std::set<std::uint8_t> FakeKnxNetIpServer::channels() const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    std::set<std::uint8_t> ids;
    for (const auto& entry : _channels)
        ids.insert(entry.first);
    return ids;
}

std::set<std::uint8_t> FakeKnxNetIpServer::channels(std::uint8_t connectionType) const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    std::set<std::uint8_t> ids;
    for (const auto& entry : _channels)
        if (entry.second.connectionType == connectionType)
            ids.insert(entry.first);
    return ids;
}

// A copy, so the caller can walk it without the mutex while the server goes on logging.
std::vector<FakeKnxNetIpServer::LoggedFrame> FakeKnxNetIpServer::frames() const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _log;
}

std::vector<Bytes> FakeKnxNetIpServer::logged(Direction direction, std::uint16_t serviceType) const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    std::vector<Bytes> out;
    for (const auto& frame : _log)
        if (frame.direction == direction && frame.serviceType() == serviceType)
            out.push_back(frame.bytes);
    return out;
}

std::vector<Bytes> FakeKnxNetIpServer::received(std::uint16_t serviceType) const
{
    return logged(Direction::Received, serviceType);
}

std::vector<Bytes> FakeKnxNetIpServer::sent(std::uint16_t serviceType) const
{
    return logged(Direction::Sent, serviceType);
}

// The predicate runs under the mutex, first at once and then whenever the log grows, and the
// result is its last value. The calling thread must not hold the mutex already: the wait releases
// one level only, and the server could then never log anything.
bool FakeKnxNetIpServer::waitFor(const std::function<bool(const std::vector<LoggedFrame>&)>& predicate,
                                 std::chrono::milliseconds limit) const
{
    std::unique_lock<std::recursive_mutex> lock(_mutex);
    return _changed.wait_for(lock, limit, [&] { return predicate(_log); });
}

// Counts everything since the last clearLog(), not just what arrives from now on: with two such
// frames logged, a count of 2 returns at once, and waiting for another takes 3.
bool FakeKnxNetIpServer::waitForReceived(std::uint16_t serviceType, std::size_t count,
                                         std::chrono::milliseconds limit) const
{
    return waitFor(
        [&](const std::vector<LoggedFrame>& log) {
            return static_cast<std::size_t>(std::count_if(log.begin(), log.end(), [&](const LoggedFrame& frame) {
                       return frame.direction == Direction::Received && frame.serviceType() == serviceType;
                   })) >= count;
        },
        limit);
}

// Forgets the log only; channels, sequence counters and queued frames stay as they are.
void FakeKnxNetIpServer::clearLog()
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _log.clear();
}

} // namespace tarvo::test
