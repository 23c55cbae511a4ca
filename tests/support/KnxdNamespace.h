#pragma once

#include "support/TempDirectory.h"

#include <Poco/Pipe.h>
#include <Poco/Process.h>

#include <csignal>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tarvo::test {

/// knxd (Debian knxd 0.14: a KNXnet/IP server of core version 1 over UDP) as a real peer, in a
/// network namespace of its own that veth pairs join to the test program's own namespace.
///
/// The test program
/// - lives in a test folder of its own (one program per folder) and holds, in one of its sources
///   at namespace scope, `TARVO_KNXD_TEST_PROGRAM();`: the gtest environment it registers enters a
///   network namespace of the program's own (unshare, lo up) before the first test, so before any
///   thread or socket of the library. Everything the program sends then stays off the host's
///   network, searches of all interfaces (enumerate()) included; the other test programs keep
///   their normal network. A namespace belongs to a thread and the threads it starts, which is
///   why it is entered at the program's start.
///
/// A test
/// - makes a `KnxdNamespace peer;` (or holds one in its fixture) and starts with
///   `TARVO_REQUIRE_KNXD(peer);`, which skips the test, saying why, where knxd cannot run (not
///   root, no ip, knxd or timeout, network namespaces refused) and fails it where knxd could run
///   but did not come up;
/// - finds knxd at serverAddress() (10.200.0.2), UDP port 3671, individual address 1.1.250,
///   medium TP1, name "knxd", service families core, device management, tunnelling and routing
///   (all version 1); tunnelling clients get 1.1.251 to 1.1.254; routing uses 224.0.23.12.
///
/// What the constructor builds (names carry the program's pid, so that several programs may run
/// knxd at once under `ctest -j`):
/// - the peer namespace `knxd-<pid>` with lo up;
/// - per link i (0-based): here `kv<2i>-<pid>` with 10.200.<i>.1/24, there `kv<2i+1>-<pid>` with
///   10.200.<i>.2/24, both up; 224.0.0.0/4 routed to the first link's ends on both sides (knxd
///   joins its group on that route's interface, and a search from here leaves through it);
/// - knxd, through `ip netns exec knxd-<pid>`: `timeout 1800 knxd -e 1.1.250 -E 1.1.251:4
///   -p <tmp>/knxd.pid -D -T -R -I kv1-<pid> -S -b dummy:` (without -R for Routing::Off), its
///   output kept (knxdOutput()); with Settings::IniFile `timeout 1800 knxd <tmp>/knxd.ini` instead,
///   the same server read from an ini file (iniFile()) whose routing goes through a pace filter of
///   1 ms a frame (knxd's own pace is about 17 ms);
/// - then it waits, at most 10 s, until knxd answers a DESCRIPTION_REQUEST from the first link.
/// knxd never shares the library's namespace: there it would answer requests to 10.200.0.2 from
/// 10.200.0.1:3671, which the library's sender checks drop.
///
/// The destructor (also after a start that failed half-way) stops knxd by its pid (SIGTERM, then
/// SIGKILL after 5 s), deletes the peer namespace and the temporary directory. It touches only
/// what this object made: never another process's namespace or knxd. The commands are fixed
/// texts and paths of the object's own temporary directory, run without a shell. One
/// KnxdNamespace at a time per process.
class KnxdNamespace
{
public:
    enum class State
    {
        Running,
        Unavailable, ///< knxd cannot run here; why() says what is missing
        Failed       ///< it could run but did not come up; why() says which step failed
    };

    /// One veth pair.
    struct Link
    {
        std::string localName;
        std::string peerName;
        std::string localAddress;
        std::string peerAddress;
    };

    /// Whether knxd routes between its tunnels and 224.0.23.12 (-R). With routing on, knxd queues
    /// every frame it routes without bound, which a long run of tunnelled writes makes visible.
    enum class Routing
    {
        On,
        Off
    };

    /// How knxd is given its settings: command-line options, or an ini file written into the
    /// temporary directory that also sets the pace of routed frames to 1 ms each (its sections:
    /// main, server, router with the filter pace0, pace0, bus).
    enum class Settings
    {
        CommandLine,
        IniFile
    };

    static constexpr unsigned short Port = 3671;
    static const char* const ServerIndividualAddress;

    explicit KnxdNamespace(std::size_t links = 1, Routing routing = Routing::On,
                           Settings settings = Settings::CommandLine);
    ~KnxdNamespace();
    KnxdNamespace(const KnxdNamespace&) = delete;
    KnxdNamespace& operator=(const KnxdNamespace&) = delete;

    State state() const { return _state; }
    bool running() const { return _state == State::Running; }
    const std::string& why() const { return _why; }

    const std::vector<Link>& links() const { return _links; }
    const Link& link(std::size_t index = 0) const { return _links.at(index); }
    /// knxd's address: the peer end of the first link.
    const std::string& serverAddress() const { return link().peerAddress; }
    /// This side of the first link.
    const std::string& localAddress() const { return link().localAddress; }
    const std::string& peerNamespace() const { return _namespace; }
    /// The ini file knxd reads (Settings::IniFile); empty for command-line options.
    const std::string& iniFile() const { return _iniFile; }
    /// What knxd wrote to its standard output and error so far.
    std::string knxdOutput() const;
    /// Runs `work` on a thread of its own that has entered the peer namespace, and waits for it:
    /// sockets it makes belong to the peer namespace and stay there, whichever thread uses them
    /// later. An exception of `work` reaches the caller; Poco::SystemException when the namespace
    /// cannot be entered.
    void inPeerNamespace(const std::function<void()>& work) const;

    /// Ends knxd at once (SIGKILL, no goodbye to its clients) and waits for its end.
    void killKnxd();
    /// Stops knxd (SIGSTOP): it reads and answers nothing, as a server that hangs, until
    /// resumeKnxd. False when knxd does not run.
    bool pauseKnxd();
    /// Lets a paused knxd go on (SIGCONT); false when knxd does not run.
    bool resumeKnxd();
    /// Ends a running knxd the same way, starts it afresh and waits, at most 10 s, until it
    /// answers a description; false, with the reason in why(), when it does not come up.
    bool restartKnxd();

    /// Enters a network namespace of the calling process's own and brings its lo up; only the
    /// first call acts. False, with the reason, when the namespace is refused or not root.
    static bool enterOwnNetworkNamespace(std::string* why = nullptr);
    /// Registers the gtest environment that calls enterOwnNetworkNamespace before the first test
    /// (TARVO_KNXD_TEST_PROGRAM).
    static bool registerEnvironment();

private:
    class Environment;

    bool start(std::size_t links);
    /// Runs `ip` with the arguments; false, with the failure in why(), when it fails.
    bool ip(const std::vector<std::string>& arguments);
    /// Writes knxd's ini file; false, with the reason in why(), when it cannot be written.
    bool writeIniFile();
    bool startKnxd();
    bool waitForDescription();
    /// SIGTERM asks knxd to end (SIGKILL after 5 s); SIGKILL ends it at once. A paused knxd
    /// goes on to take the signal.
    void stopKnxd(int signal = SIGTERM);
    /// Sends the signal to knxd, only while it is still the child of our `timeout`; whether it
    /// was sent.
    bool signalKnxd(int signal) const;
    void fail(State state, const std::string& why);

    State _state = State::Failed;
    Routing _routing;
    Settings _settings;
    std::string _iniFile;
    std::string _why;
    std::string _namespace;
    std::vector<Link> _links;
    TempDirectory _directory;
    /// Undo steps of what was made, run last to first by the destructor.
    std::vector<std::function<void()>> _cleanup;

    std::optional<Poco::ProcessHandle> _knxd;
    std::unique_ptr<Poco::Pipe> _output;
    mutable std::mutex _outputMutex;
    std::string _outputText;
    std::thread _drain;
};

} // namespace tarvo::test

/// In one source of a knxd test program, at namespace scope: the program enters a network
/// namespace of its own before its first test.
#define TARVO_KNXD_TEST_PROGRAM()                                                                                      \
    [[maybe_unused]] static const bool tarvoKnxdEnvironmentRegistered =                                               \
        ::tarvo::test::KnxdNamespace::registerEnvironment()

/// Skips the current test, with the reason, where knxd cannot run; fails it where knxd could
/// run but did not come up.
#define TARVO_REQUIRE_KNXD(peer)                                                                                       \
    do                                                                                                                 \
    {                                                                                                                  \
        if ((peer).state() == ::tarvo::test::KnxdNamespace::State::Unavailable)                                      \
            GTEST_SKIP() << "knxd peer not available: " << (peer).why();                                               \
        if ((peer).state() == ::tarvo::test::KnxdNamespace::State::Failed)                                           \
            FAIL() << "knxd peer did not start: " << (peer).why();                                                     \
    } while (false)

/// Skips the current test, with the reason, where the program could not enter a network namespace
/// of its own (TARVO_KNXD_TEST_PROGRAM): for tests that bind port 3671 or join multicast groups on
/// lo without a knxd peer.
#define TARVO_REQUIRE_OWN_NETWORK_NAMESPACE()                                                                          \
    do                                                                                                                 \
    {                                                                                                                  \
        std::string tarvoWhy;                                                                                          \
        if (!::tarvo::test::KnxdNamespace::enterOwnNetworkNamespace(&tarvoWhy))                                        \
            GTEST_SKIP() << "no network namespace of the test program's own: " << tarvoWhy;                            \
    } while (false)
