// knxnetip-sim: a KNXnet/IP tunnelling server on 127.0.0.1 with a simulated KNX installation
// behind it (KnxNetIpSimulator), for programs that talk to a server over the network.
//
//     knxnetip-sim [--device NAME] [--address AREA.LINE.DEVICE] [--stop-at N] [--absent]
//                  [--framing NAME] [--version-1]
//
// With --stop-at N the server stops itself (SIGSTOP) when the device is sent its N-th
// application request, before anything answers it, as a server stopped from outside at that
// moment (KnxNetIpSimulator::Options::stopAt); SIGCONT lets it go on. With --absent the device
// is off the bus (KnxNetIpSimulator::Options::absent) until the program gets SIGUSR1, which it
// answers with the line "present" once the device is back. With --framing NAME it echoes
// every telegram a client sends, before the answers, in the odd framing of that name
// (tests/support/OddFraming.h); with --version-1 it names core version 1, and clients tunnel
// over UDP instead of TCP.
//
// The first line on stdout is the port number of the server's control endpoint (UDP; TCP on
// the same number); then one line "rx XXXX" per KNXnet/IP frame the server receives, XXXX its
// service type in hexadecimal (a DISCONNECT_REQUEST is "rx 0209"). It serves until it gets
// SIGTERM or SIGINT and then ends with status 0; bad arguments end it with status 2.

#include "support/KnxNetIpSimulator.h"
#include "support/OddFraming.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iostream>
#include <string>

namespace {

using tarvo::test::FakeKnxNetIpServer;
using tarvo::test::KnxNetIpSimulator;

int usage(const char* program)
{
    std::cerr << "usage: " << program
              << " [--device NAME] [--address AREA.LINE.DEVICE] [--stop-at N] [--absent] [--framing NAME]"
                 " [--version-1]\n"
              << "device models:";
    for (const auto& entry : KnxNetIpSimulator::devices())
        std::cerr << ' ' << entry.first;
    std::cerr << "\nframings:";
    for (const auto& framing : tarvo::test::OddFraming::cases())
        std::cerr << ' ' << framing.name;
    std::cerr << std::endl;
    return 2;
}

/// "1.1.10" as an individual address; false for anything else.
bool parseAddress(const std::string& text, std::uint16_t& address)
{
    unsigned int area = 0;
    unsigned int line = 0;
    unsigned int device = 0;
    char rest = 0;
    if (std::sscanf(text.c_str(), "%u.%u.%u%c", &area, &line, &device, &rest) != 3 || area > 15 || line > 15 ||
        device > 255)
        return false;
    address = static_cast<std::uint16_t>(area << 12 | line << 8 | device);
    return true;
}

/// A count from 1 in decimal digits; false for anything else.
bool parseCount(const std::string& text, unsigned int& count)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    count = static_cast<unsigned int>(std::stoul(text));
    return count != 0;
}

bool knownFraming(const std::string& name)
{
    tarvo::test::OddFraming::Case found{};
    return tarvo::test::OddFraming::find(name, found);
}

} // namespace

int main(int argc, char** argv)
{
    KnxNetIpSimulator::Options options;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--device" && i + 1 < argc)
            options.device = argv[++i];
        else if (argument == "--address" && i + 1 < argc && parseAddress(argv[i + 1], options.address))
            ++i;
        else if (argument == "--stop-at" && i + 1 < argc && parseCount(argv[i + 1], options.stopAt))
            ++i;
        else if (argument == "--absent")
            options.absent = true;
        else if (argument == "--framing" && i + 1 < argc && knownFraming(argv[i + 1]))
            options.framing = argv[++i];
        else if (argument == "--version-1")
            options.coreVersionOne = true;
        else
            return usage(argv[0]);
    }
    if (KnxNetIpSimulator::devices().count(options.device) == 0)
        return usage(argv[0]);

    // Every thread, the server's among them, leaves these signals to the wait below.
    sigset_t handled;
    sigemptyset(&handled);
    sigaddset(&handled, SIGTERM);
    sigaddset(&handled, SIGINT);
    sigaddset(&handled, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &handled, nullptr);

    try
    {
        KnxNetIpSimulator simulator(options);
        std::cout << simulator.port() << std::endl;
        std::size_t shown = 0;
        const timespec tick{0, 20 * 1000 * 1000};
        for (;;)
        {
            const int signalNumber = sigtimedwait(&handled, nullptr, &tick);
            const bool stopped = signalNumber == SIGTERM || signalNumber == SIGINT;
            const auto frames = simulator.server().frames();
            for (; shown < frames.size(); ++shown)
            {
                if (frames[shown].direction != FakeKnxNetIpServer::Direction::Received)
                    continue;
                char line[16];
                std::snprintf(line, sizeof line, "rx %04X", frames[shown].serviceType());
                std::cout << line << std::endl;
            }
            if (signalNumber == SIGUSR1)
            {
                simulator.bringDeviceBack();
                std::cout << "present" << std::endl;
            }
            if (stopped)
                return 0;
        }
    }
    catch (const std::exception& e)
    {
        std::cerr << "knxnetip-sim: " << e.what() << std::endl;
        return 1;
    }
}
