// The text of a "KNXNet/IP rx:" line at debug level: the octets of one read through the masking
// dump as the socket layers call it (a UDP datagram whole, a TCP read as part of its stream),
// beside a plain rendering of the same octets (two digits and a blank each, one string), the
// floor for any such line.

#include "support/AllocationScope.h"
#include "support/BenchCase.h"

#include "utility/HexDump.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace tarvo;
using bench::AllocationScope;
using bench::BenchCase;
using bench::Goal;

namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes Ack = {0x06, 0x10, 0x04, 0x21, 0x00, 0x0A, 0x04, 0x01, 0x00, 0x00};
// The confirmation of a key write as a server tunnels it back: its key is hidden.
const Bytes KeyWriteConfirmation = {0x06, 0x10, 0x04, 0x20, 0x00, 0x1A, 0x04, 0x01, 0x00, 0x00, 0x2E, 0x00, 0xB0,
                                    0x60, 0x11, 0xFA, 0x11, 0x0A, 0x06, 0x43, 0xD3, 0x01, 0x5A, 0xC3, 0x96, 0x0F};
// A group value indication: nothing to hide.
const Bytes GroupIndication = {0x06, 0x10, 0x04, 0x20, 0x00, 0x15, 0x04, 0x01, 0x00, 0x00, 0x29,
                               0x00, 0xBC, 0xE0, 0x11, 0x14, 0x0A, 0x03, 0x01, 0x00, 0x81};

Bytes threeDatagrams()
{
    Bytes read = Ack;
    read.insert(read.end(), KeyWriteConfirmation.begin(), KeyWriteConfirmation.end());
    read.insert(read.end(), GroupIndication.begin(), GroupIndication.end());
    return read;
}
const Bytes ThreeDatagrams = threeDatagrams();

std::string plainText(const Bytes& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text(bytes.size() * 3 - 1, ' ');
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        text[3 * i] = digits[bytes[i] >> 4];
        text[3 * i + 1] = digits[bytes[i] & 0x0F];
    }
    return text;
}

const std::vector<std::uint8_t> AcceptedVersions = {0x10};

template <const Bytes& Read>
void datagram(benchmark::State& state)
{
    const utility::HexDump::Versions versions(AcceptedVersions);
    AllocationScope allocations(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(utility::HexDump::datagram(Read.data(), Read.size(), versions));
}

template <const Bytes& Read>
void stream(benchmark::State& state)
{
    const utility::HexDump::Versions versions(AcceptedVersions);
    utility::HexDump::StreamRead read;
    read.data = Read.data();
    read.last = Read.size();
    utility::HexDump::Ranges carried;
    AllocationScope allocations(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(utility::HexDump::stream(read, versions, carried));
}

template <const Bytes& Read>
void plain(benchmark::State& state)
{
    AllocationScope allocations(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(plainText(Read));
}

bool registerCases()
{
    BenchCase::add({"rxline/one datagram", datagram<KeyWriteConfirmation>, plain<KeyWriteConfirmation>,
                    {{"allocs", Goal::AtMost, 2}, {"ratio", Goal::AtMost, 4}}, {}});
    BenchCase::add({"rxline/stream one datagram", stream<KeyWriteConfirmation>, plain<KeyWriteConfirmation>,
                    {{"allocs", Goal::AtMost, 2}, {"ratio", Goal::AtMost, 4}}, {}});
    BenchCase::add({"rxline/stream three datagrams", stream<ThreeDatagrams>, plain<ThreeDatagrams>,
                    {{"allocs", Goal::AtMost, 2}, {"ratio", Goal::AtMost, 4}}, {}});
    return true;
}

const bool registered = registerCases();

} // namespace
