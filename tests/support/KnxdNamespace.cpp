/*
 * Runs knxd as a peer in a network namespace of its own, joined to this process by veth links, and
 * stops, pauses or restarts it by signals. The process first has to enter its own namespace
 * through enterOwnNetworkNamespace(); the constructor then makes the peer namespace, links, routes
 * and knxd in that order and waits until knxd answers. What is made leaves an undo step in
 * _cleanup, which the destructor runs backwards. A step that fails notes a state and a reason
 * through fail() and ends the start early. A thread collects knxd's output for the failure
 * messages.
 */
#include "support/KnxdNamespace.h"

#include "support/ProgramRun.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/PipeStream.h>
#include <Poco/Timespan.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>
#include <utility>

namespace tarvo::test {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kCommandLimit(20);
// The message at the end of waitForDescription() spells this limit out as 10 s, so the two change
// together.
constexpr std::chrono::seconds kStartLimit(10);
constexpr std::chrono::seconds kStopLimit(5);
// The wait for one answer before the request is sent again: at 200 ms, up to about 50 requests fit
// into kStartLimit.
constexpr std::chrono::milliseconds kPoll(200);
// Seconds given to `timeout`, half an hour: knxd ends by then even if this process dies without
// running its cleanup.
const char* const kKnxdLifetime = "1800";
// First address and count: 1.1.251 to 1.1.254 for the clients, next to the server's own 1.1.250.
const char* const kClientAddresses = "1.1.251:4";
const char* const kPidFile = "knxd.pid";

/// The tools the peer needs, with the package that brings each.
struct Tool
{
    const char* program;
    const char* package;
};
constexpr Tool kTools[] = {{"ip", "iproute2"}, {"knxd", "knxd"}, {"timeout", "coreutils"}};

/// Whether, and how, this process entered a network namespace of its own.
struct OwnNamespace
{
    // Guards the three members below. `attempted` is kept apart from `entered` so that start() can
    // tell a program that never tried from a machine that refused.
    std::mutex mutex;
    bool attempted = false;
    bool entered = false;
    std::string why;
};

OwnNamespace& ownNamespace()
{
    // Made at first use, so it is ready whichever source's static initialisation comes first.
    static OwnNamespace instance;
    return instance;
}

std::string join(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

/// The parent of a process, from /proc; 0 when it is gone.
pid_t parentOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const std::size_t end = stat.rfind(')');
    // For a process that is gone the file does not open, the text is empty and the search ends
    // here.
    if (end == std::string::npos)
        return 0;
    // Reading starts after the last parenthesis: "42 (a) b) S 7" leaves "S 7", so the state is S
    // and the parent 7.
    std::istringstream fields(stat.substr(end + 1));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    return parent;
}

// Gives 0 when the file is missing, empty or does not start with a number; signalKnxd() takes that
// as no process.
pid_t readPid(const std::string& path)
{
    std::ifstream in(path);
    pid_t pid = 0;
    in >> pid;
    return pid;
}

/// A DESCRIPTION_REQUEST whose endpoint is the socket's own.
std::vector<std::uint8_t> descriptionRequest(const Poco::Net::SocketAddress& endpoint)
{
    // The copy has to stay in a variable, because addr() points into it. The address octets are in
    // network order already, while the port is split by hand.
    const Poco::Net::IPAddress host = endpoint.host();
    const auto* ip = static_cast<const std::uint8_t*>(host.addr());
    const unsigned short port = endpoint.port();
    return {0x06, 0x10, 0x02, 0x03, 0x00, 0x0E, 0x08, 0x01, ip[0], ip[1], ip[2], ip[3],
            static_cast<std::uint8_t>(port >> 8), static_cast<std::uint8_t>(port & 0xFF)};
}

} // namespace

const char* const KnxdNamespace::ServerIndividualAddress = "1.1.250";

// The attempt is made once for the process; later calls only report its result. unshare() moves
// the calling thread alone, and threads started afterwards inherit the namespace, so this belongs
// before the start of threads that use the network.
bool KnxdNamespace::enterOwnNetworkNamespace(std::string* why)
{
    OwnNamespace& own = ownNamespace();
    std::lock_guard<std::mutex> lock(own.mutex);
    if (!own.attempted)
    {
        own.attempted = true;
        // Root and the tools are checked first, because the step into a new namespace is not taken
        // back: without `ip` the loopback there could not be brought up.
        if (::geteuid() != 0)
            own.why = "not root (network namespaces need root)";
        else if (findProgram("ip").empty() || findProgram("timeout").empty())
            own.why = "ip or timeout not found; packages iproute2 and coreutils (scripts/install-deps.sh installs them)";
        else if (::unshare(CLONE_NEWNET) != 0)
            own.why = std::string("network namespaces refused: unshare: ") + std::strerror(errno);
        else
        {
            const ProgramOutcome lo = runProgram("ip", {"link", "set", "lo", "up"}, kCommandLimit);
            own.entered = lo.status == 0;
            if (!own.entered)
                own.why = "ip link set lo up failed in the new namespace: " + lo.errors;
        }
    }
    if (why != nullptr)
        *why = own.why;
    return own.entered;
}

// The process id in the name keeps test programs running side by side apart. Two objects alive in
// one process would share the name, and start() refuses the second.
KnxdNamespace::KnxdNamespace(std::size_t links, Routing routing, Settings settings)
    : _routing(routing)
    , _settings(settings)
    , _namespace("knxd-" + std::to_string(::getpid()))
{
    // On failure the state and reason set by fail() stay as they are.
    if (start(links))
        _state = State::Running;
}

KnxdNamespace::~KnxdNamespace()
{
    // Backwards, so that knxd ends before its links go, and the links before the namespace. This
    // also clears up after a start that got only part of the way.
    for (auto step = _cleanup.rbegin(); step != _cleanup.rend(); ++step)
    {
        try
        {
            (*step)();
        }
        catch (...)
        {
            // Every other step still runs.
        }
    }
}

void KnxdNamespace::inPeerNamespace(const std::function<void()>& work) const
{
    std::exception_ptr failure;
    // setns() switches only the calling thread, so the work gets a thread of its own and the
    // caller's namespace is never touched. The caller waits, so the work may refer to its locals.
    std::thread peer([&] {
        try
        {
            const int fd = ::open(("/run/netns/" + _namespace).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                throw Poco::SystemException("cannot open the peer namespace " + _namespace, std::strerror(errno));
            const int entered = ::setns(fd, CLONE_NEWNET);
            // Saved before close(), which may overwrite errno.
            const int error = errno;
            ::close(fd);
            if (entered != 0)
                throw Poco::SystemException("cannot enter the peer namespace " + _namespace, std::strerror(error));
            work();
        }
        catch (...)
        {
            // An exception leaving the thread function would end the program; it is kept here and
            // thrown again in the caller after the join.
            failure = std::current_exception();
        }
    });
    peer.join();
    if (failure)
        std::rethrow_exception(failure);
}

void KnxdNamespace::fail(State state, const std::string& why)
{
    _state = state;
    _why = why;
}

// Unavailable means that the machine lacks something (root, a tool, namespaces), Failed that the
// program is used wrongly or a step broke.
bool KnxdNamespace::start(std::size_t links)
{
    {
        OwnNamespace& own = ownNamespace();
        std::lock_guard<std::mutex> lock(own.mutex);
        if (!own.attempted)
        {
            fail(State::Failed, "the test program does not enter a network namespace of its own: one of its sources "
                                "needs TARVO_KNXD_TEST_PROGRAM();");
            return false;
        }
        if (!own.entered)
        {
            fail(State::Unavailable, own.why);
            return false;
        }
    }
    for (const Tool& tool : kTools)
    {
        if (findProgram(tool.program).empty())
        {
            fail(State::Unavailable, std::string(tool.program) + " not found; package " + tool.package +
                                         " (scripts/install-deps.sh installs it)");
            return false;
        }
    }
    // The index becomes the third octet of a subnet and part of the interface names. Linux allows
    // 15 characters there: the last link's "kv199-" and a pid of seven digits make 13.
    if (links == 0 || links > 100)
    {
        fail(State::Failed, "between 1 and 100 links, not " + std::to_string(links));
        return false;
    }
    // Checked before the undo step is registered, so that a namespace made by someone else is not
    // deleted by the destructor.
    if (Poco::File("/run/netns/" + _namespace).exists())
    {
        fail(State::Failed, "a network namespace " + _namespace +
                                " exists already (left by an earlier process of this pid?); it is not ours to delete");
        return false;
    }
    if (!ip({"netns", "add", _namespace}))
    {
        // ip() has set Failed with its own reason; that reason is put into the new one and the
        // state becomes Unavailable.
        fail(State::Unavailable, "network namespaces refused: " + _why);
        return false;
    }
    _cleanup.emplace_back([this] { ip({"netns", "delete", _namespace}); });
    if (!ip({"-n", _namespace, "link", "set", "lo", "up"}))
        return false;

    const std::string pid = std::to_string(::getpid());
    for (std::size_t i = 0; i < links; ++i)
    {
        const std::string subnet = "10.200." + std::to_string(i) + ".";
        Link link{"kv" + std::to_string(2 * i) + "-" + pid, "kv" + std::to_string(2 * i + 1) + "-" + pid,
                  subnet + "1", subnet + "2"};
        // The far end is created directly in the peer namespace and need not be moved there.
        if (!ip({"link", "add", link.localName, "type", "veth", "peer", "name", link.peerName, "netns", _namespace}))
            return false;
        // Deleting one end of a veth pair removes the other too. The name is captured by copy, as
        // `link` ends with this round of the loop.
        _cleanup.emplace_back([name = link.localName] { runProgram("ip", {"link", "delete", name}, kCommandLimit); });
        if (!ip({"addr", "add", link.localAddress + "/24", "dev", link.localName}) ||
            !ip({"link", "set", link.localName, "up"}) ||
            !ip({"-n", _namespace, "addr", "add", link.peerAddress + "/24", "dev", link.peerName}) ||
            !ip({"-n", _namespace, "link", "set", link.peerName, "up"}))
            return false;
        _links.push_back(link);
    }
    // There is no default route in these namespaces, so multicast needs a route of its own on both
    // sides; it takes this one link even when there are several.
    if (!ip({"route", "add", "224.0.0.0/4", "dev", link().localName}) ||
        !ip({"-n", _namespace, "route", "add", "224.0.0.0/4", "dev", link().peerName}))
        return false;
    if (_settings == Settings::IniFile && !writeIniFile())
        return false;
    return startKnxd() && waitForDescription();
}

bool KnxdNamespace::ip(const std::vector<std::string>& arguments)
{
    const ProgramOutcome outcome = runProgram("ip", arguments, kCommandLimit);
    if (outcome.status == 0)
        return true;
    fail(State::Failed, "ip " + join(arguments) + " failed (status " + std::to_string(outcome.status) +
                            "): " + outcome.errors);
    return false;
}

bool KnxdNamespace::writeIniFile()
{
    using Section = std::pair<std::string, std::vector<std::pair<std::string, std::string>>>;
    std::vector<Section> sections = {
        {"main",
         {{"addr", ServerIndividualAddress},
          {"client-addrs", kClientAddresses},
          {"connections", "server,bus"},
          {"pidfile", _directory.path() + kPidFile}}},
        {"server",
         {{"server", "ets_router"}, {"discover", "true"}, {"interface", link().peerName}, {"tunnel", "tunnel"}}},
        {"bus", {{"driver", "dummy"}}}};
    if (_routing == Routing::On)
    {
        // Index 1 is the server section and the insertion below goes in front of the bus section,
        // so both depend on the order of the list above. The result is main, server, router,
        // pace0, bus.
        sections[1].second.emplace_back("router", "router");
        sections.insert(sections.begin() + 2,
                        {{"router", {{"filters", "pace0"}}},
                         {"pace0", {{"filter", "pace"}, {"delay", "1"}, {"delay-per-byte", "0"}, {"incoming", "0"}}}});
    }
    const std::string path = _directory.path() + "knxd.ini";
    std::ofstream out(path);
    for (const Section& section : sections)
    {
        out << (&section == &sections.front() ? "" : "\n") << '[' << section.first << "]\n";
        for (const auto& [key, value] : section.second)
            out << key << " = " << value << '\n';
    }
    // Closed before the test, so that an error in writing out the last buffered text is noticed as
    // well.
    out.close();
    if (!out)
    {
        fail(State::Failed, "cannot write knxd's ini file " + path);
        return false;
    }
    _iniFile = path;
    return true;
}

bool KnxdNamespace::startKnxd()
{
    Poco::Process::Args args{"netns", "exec", _namespace, findProgram("timeout"), kKnxdLifetime, findProgram("knxd")};
    if (_settings == Settings::IniFile)
        args.push_back(_iniFile);
    else
    {
        // knxd applies -D, -T and -R to the -S that follows them, so -R has to be added before -S.
        args.insert(args.end(), {"-e", ServerIndividualAddress, "-E", kClientAddresses, "-p",
                                 _directory.path() + kPidFile, "-D", "-T"});
        if (_routing == Routing::On)
            args.push_back("-R");
        args.insert(args.end(), {"-I", link().peerName, "-S", "-b", "dummy:"});
    }
    try
    {
        // A fresh pipe for each start; standard output and standard error both go into it.
        _output = std::make_unique<Poco::Pipe>();
        _knxd = Poco::Process::launch(findProgram("ip"), args, nullptr, _output.get(), _output.get());
    }
    catch (const Poco::Exception& e)
    {
        fail(State::Failed, "cannot start knxd: " + e.displayText());
        return false;
    }
    // A restart registers this step again; the extra run finds no process and no thread and does
    // nothing.
    _cleanup.emplace_back([this] { stopKnxd(); });
    // Read all the time, since knxd would block in its writes once the pipe is full. The previous
    // thread must have been joined before this assignment, or std::thread ends the program.
    _drain = std::thread([this] {
        Poco::PipeInputStream in(*_output);
        char chunk[512];
        // The last read may fail and still deliver octets: 700 come as 512 and then 188 at the end
        // of the stream.
        while (in.read(chunk, sizeof(chunk)) || in.gcount() > 0)
        {
            std::lock_guard<std::mutex> lock(_outputMutex);
            _outputText.append(chunk, static_cast<std::size_t>(in.gcount()));
        }
    });
    return true;
}

bool KnxdNamespace::waitForDescription()
{
    try
    {
        // Port 0 lets the system choose; socket.address() then gives the real port, which the
        // request names as the place to answer to.
        Poco::Net::DatagramSocket socket(Poco::Net::SocketAddress(localAddress(), 0), false);
        const Poco::Net::SocketAddress server(serverAddress(), Port);
        const std::vector<std::uint8_t> request = descriptionRequest(socket.address());
        std::uint8_t answer[512];
        const auto end = Clock::now() + kStartLimit;
        while (Clock::now() < end)
        {
            // tryWait() gives -1 while the process runs. Once it has ended, the handle is dropped
            // so that stopKnxd() does not signal a pid that may belong to another process by then;
            // the output thread is still joined in the cleanup.
            if (_knxd->tryWait() != -1)
            {
                _knxd.reset();
                fail(State::Failed, "knxd ended at its start; its output: " + knxdOutput());
                return false;
            }
            // Sent anew in every round, because a datagram that arrives before knxd listens is
            // lost.
            socket.sendTo(request.data(), static_cast<int>(request.size()), server);
            if (!socket.poll(Poco::Timespan(std::chrono::microseconds(kPoll).count()),
                             Poco::Net::Socket::SELECT_READ))
                continue;
            Poco::Net::SocketAddress sender;
            const int n = socket.receiveFrom(answer, sizeof(answer), sender);
            // Octets 2 and 3 hold the service type; only 0x0204, the description response, from
            // knxd's own endpoint counts. Anything else leads to another round.
            if (sender == server && n >= 4 && answer[2] == 0x02 && answer[3] == 0x04)
                return true;
        }
    }
    catch (const Poco::Exception& e)
    {
        fail(State::Failed, "asking knxd for its description failed: " + e.displayText() +
                                "; its output: " + knxdOutput());
        return false;
    }
    fail(State::Failed, "knxd did not answer a DESCRIPTION_REQUEST within 10 s; its output: " + knxdOutput());
    return false;
}

void KnxdNamespace::killKnxd()
{
    // SIGKILL leaves knxd no chance to close its connections, so clients see it vanish.
    stopKnxd(SIGKILL);
}

bool KnxdNamespace::restartKnxd()
{
    // Has to come first: it joins the output thread and drops the old process. Namespace, links
    // and ini file stay and are used again.
    killKnxd();
    return startKnxd() && waitForDescription();
}

bool KnxdNamespace::pauseKnxd()
{
    return signalKnxd(SIGSTOP);
}

bool KnxdNamespace::resumeKnxd()
{
    return signalKnxd(SIGCONT);
}

// False as well while knxd has not written its pid file yet. After a restart the old file may
// still be there; its pid is no child of the new `timeout`, so nothing is sent.
bool KnxdNamespace::signalKnxd(int signal) const
{
    if (!_knxd)
        return false;
    // Our child is `timeout` (ip netns exec became it); knxd is its child. Only a process that
    // is still that child is signalled, so a pid the system gave to another process is left alone.
    const pid_t knxd = readPid(_directory.path() + kPidFile);
    return knxd > 0 && parentOf(knxd) == _knxd->id() && ::kill(knxd, signal) == 0;
}

void KnxdNamespace::stopKnxd(int signal)
{
    if (_knxd)
    {
        const pid_t child = _knxd->id();
        // knxd is signalled before `timeout`: once its parent has ended it gets another one, and
        // signalKnxd() would no longer recognise it.
        signalKnxd(signal);
        // A paused knxd acts on a signal such as SIGTERM only after it is continued.
        signalKnxd(SIGCONT);
        ::kill(child, signal);
        const auto end = Clock::now() + kStopLimit;
        bool ended = _knxd->tryWait() != -1;
        while (!ended && Clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ended = _knxd->tryWait() != -1;
        }
        if (!ended)
        {
            // Again knxd before its parent, for the same reason; the wait() below then collects
            // the killed child.
            signalKnxd(SIGKILL);
            ::kill(child, SIGKILL);
            _knxd->wait();
        }
        _knxd.reset();
    }
    // Outside the block above, because waitForDescription() may have dropped the process while the
    // thread was still there. The thread ends when the last writer of the pipe is gone, hence
    // after the processes.
    if (_drain.joinable())
        _drain.join();
}

// Returns a copy taken under the lock, as the output thread may be appending. The text is not
// cleared by a restart and holds the output of the earlier runs too.
std::string KnxdNamespace::knxdOutput() const
{
    std::lock_guard<std::mutex> lock(_outputMutex);
    return _outputText;
}

} // namespace tarvo::test
