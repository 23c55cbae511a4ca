// KNXnet/IP: a TUNNELLING_REQUEST with its carried cEMI telegram, read and built.

#include "support/AllocationScope.h"
#include "support/BenchCase.h"

#include "knx/Buffer.h"
#include "knx/KnxNetIpFrames.h"
#include "knx/cemi/Frame.h"
#include "knx/cemi/TelegramView.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

using namespace tarvo;
using bench::AllocationScope;
using bench::BenchCase;
using bench::Goal;

namespace {

// Channel 1, sequence 23, carrying an L_Data.ind that switches 1/2/3 on.
const std::vector<std::uint8_t> TunnellingRequest = {0x06, 0x10, 0x04, 0x20, 0x00, 0x15, 0x04,
                                                     0x01, 0x17, 0x00, 0x29, 0x00, 0xBC, 0xE0,
                                                     0x11, 0x01, 0x0A, 0x03, 0x01, 0x00, 0x81};

// Holds the fields of all three layers: header, connection header and telegram. The two vectors
// own their bytes, so the result does not depend on the input buffer after reading.
struct PlainTunnelling
{
    std::uint16_t serviceType = 0;
    std::uint16_t totalLength = 0;
    std::uint8_t channel = 0;
    std::uint8_t sequence = 0;
    std::uint8_t status = 0;
    std::uint8_t messageCode = 0;
    std::uint16_t source = 0;
    std::uint16_t destination = 0;
    std::uint16_t apci = 0;
    // The low six bits of the APCI, where a short group value such as on or off sits.
    std::uint8_t value = 0;
    // The whole carried cEMI telegram; data below is the part of it after the APCI.
    std::vector<std::uint8_t> telegram;
    std::vector<std::uint8_t> data;
};

// The hand-written reading of the same fields, with the same bounds checks. Like the frame it
// keeps the carried telegram's bytes and the payload, and reads the telegram from its copy.
bool readPlain(const std::uint8_t* p, std::size_t size, PlainTunnelling& out)
{
    // Ten octets are the six of the header and the four of the smallest connection header. The
    // fixed offsets below hold for a header length of 6, so another length is refused.
    if (size < 10 || p[0] != 6)
        return false;
    out.serviceType = static_cast<std::uint16_t>(p[2] << 8 | p[3]);
    // High octet first: 0x00 and 0x15 give 21, the size of the sample.
    out.totalLength = static_cast<std::uint16_t>(p[4] << 8 | p[5]);
    out.channel = p[7];
    out.sequence = p[8];
    out.status = p[9];
    // p[6] is the connection header's own length, 4 in the sample, so the telegram starts at 10.
    // Without this test a larger length would put the start of the copy below behind its end.
    if (size < 6u + p[6])
        return false;
    out.telegram.assign(p + 6 + p[6], p + size);
    // Taken after the assign, which may move the vector's storage.
    const std::uint8_t* cemi = out.telegram.data();
    const std::size_t cemiSize = out.telegram.size();
    // The size test comes first, so cemi[1] is read only when it exists. The rest makes sure that
    // the eight octets from control on are there.
    if (cemiSize < 2 || cemiSize < 2u + cemi[1] + 8)
        return false;
    const std::size_t control = 2u + cemi[1];
    out.messageCode = cemi[0];
    out.source = static_cast<std::uint16_t>(cemi[control + 2] << 8 | cemi[control + 3]);
    out.destination = static_cast<std::uint16_t>(cemi[control + 4] << 8 | cemi[control + 5]);
    const std::uint8_t tpci = cemi[control + 7];
    std::size_t next = control + 8;
    out.apci = 0;
    out.value = 0;
    // Without an APCI, as in a control telegram, both apci and value keep the 0 set above. That
    // matters for a reused object, which still holds the previous reading.
    if ((tpci & 0x80u) == 0)
    {
        if (cemiSize < next + 1)
            return false;
        // The sample's 0x00 and 0x81 give 0x081, which splits into the APCI 0x080 and the value 1.
        const unsigned apci = (tpci & 0x03u) << 8 | cemi[next++];
        out.apci = static_cast<std::uint16_t>((apci & 0x3C0u) <= 0x080u ? apci & 0x3C0u : apci);
        out.value = static_cast<std::uint8_t>(apci & 0x3Fu);
    }
    // Empty for the sample: the APCI octet is the last of the telegram's 11, so next equals
    // cemiSize.
    out.data.assign(cemi + next, cemi + cemiSize);
    return true;
}

// Returns the 21 octets of the request, or 0 with nothing written when they do not fit.
std::size_t writePlain(std::uint8_t* p, std::size_t capacity, std::uint8_t channel, std::uint8_t sequence)
{
    if (capacity < TunnellingRequest.size())
        return 0;
    // Header, connection header and the telegram's fixed octets, then the variable ones.
    const std::uint8_t fixed[] = {0x06, 0x10, 0x04, 0x20, 0x00, 0x15, 0x04, 0x00, 0x00, 0x00, 0x29,
                                  0x00, 0xBC, 0xE0, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x80};
    // Has to come before the assignments, since it puts zeros where channel, sequence and
    // addresses go.
    std::copy(std::begin(fixed), std::end(fixed), p);
    const std::uint16_t source = 0x1101;
    const std::uint16_t destination = 0x0A03;
    p[7] = channel;
    p[8] = sequence;
    p[14] = static_cast<std::uint8_t>(source >> 8);
    p[15] = static_cast<std::uint8_t>(source);
    p[16] = static_cast<std::uint8_t>(destination >> 8);
    p[17] = static_cast<std::uint8_t>(destination);
    // Merges the value into the APCI's data bits: 0x80 | 0x01 = 0x81. It reads the octet back, so
    // it relies on the copy above.
    p[20] = static_cast<std::uint8_t>(p[20] | 0x01u);
    return TunnellingRequest.size();
}

// Consumes the same twelve values as readPlainFields. A field added to one must be added to the
// other, or the ratio compares unequal work.
void readFields(const knx::TunnelingRequestFrame& frame, const knx::cemi::TelegramView& telegram)
{
    const knx::KnxNetIpHeader& header = frame.getHeader();
    benchmark::DoNotOptimize(header.getServiceTypeId());
    benchmark::DoNotOptimize(header.getTotalLength());
    const knx::ConnectionHeader& connection = frame.getBody().getConnectionHeader();
    benchmark::DoNotOptimize(connection.getChannelId());
    benchmark::DoNotOptimize(connection.getSequenceCounter());
    benchmark::DoNotOptimize(connection.getStatusCode());
    benchmark::DoNotOptimize(telegram.getMessageCode());
    benchmark::DoNotOptimize(telegram.getSrcAddress());
    benchmark::DoNotOptimize(telegram.getDestAddress());
    benchmark::DoNotOptimize(telegram.getApci());
    benchmark::DoNotOptimize(telegram.getDataByte());
    // The pointers stand for the two byte sequences, whose contents are not walked here.
    benchmark::DoNotOptimize(frame.getBody().getTelegram().data());
    benchmark::DoNotOptimize(telegram.getData().data());
}

void readPlainFields(const PlainTunnelling& plain)
{
    benchmark::DoNotOptimize(plain.serviceType);
    benchmark::DoNotOptimize(plain.totalLength);
    benchmark::DoNotOptimize(plain.channel);
    benchmark::DoNotOptimize(plain.sequence);
    benchmark::DoNotOptimize(plain.status);
    benchmark::DoNotOptimize(plain.messageCode);
    benchmark::DoNotOptimize(plain.source);
    benchmark::DoNotOptimize(plain.destination);
    benchmark::DoNotOptimize(plain.apci);
    benchmark::DoNotOptimize(plain.value);
    benchmark::DoNotOptimize(plain.telegram.data());
    benchmark::DoNotOptimize(plain.data.data());
}

// The frame has to be read first, because the telegram is then read from the bytes in the frame's
// body. The timed loops and the check share this function, so they go through the same steps.
void parse(knx::TunnelingRequestFrame& frame, knx::cemi::TelegramView& telegram)
{
    frame.read(TunnellingRequest);
    telegram.read(frame.getBody().getTelegram());
}

// Compares every field of PlainTunnelling, both byte sequences included, and asks the frame
// whether it is valid. readPlain runs before the comparisons that use its result.
bool parsesAlike()
{
    knx::TunnelingRequestFrame frame;
    knx::cemi::TelegramView telegram;
    parse(frame, telegram);
    PlainTunnelling plain;
    const auto& connection = frame.getBody().getConnectionHeader();
    return readPlain(TunnellingRequest.data(), TunnellingRequest.size(), plain) && frame.isValid() &&
           frame.getHeader().getServiceTypeId() == plain.serviceType &&
           frame.getHeader().getTotalLength() == plain.totalLength && connection.getChannelId() == plain.channel &&
           connection.getSequenceCounter() == plain.sequence && connection.getStatusCode() == plain.status &&
           telegram.getMessageCode() == plain.messageCode && telegram.getSrcAddress() == plain.source &&
           telegram.getDestAddress() == plain.destination && telegram.getApci() == plain.apci &&
           telegram.getDataByte() == plain.value && frame.getBody().getTelegram() == plain.telegram &&
           telegram.getData() == plain.data;
}

// Makes frame and telegram anew on each pass, so their construction and destruction are timed
// along with the parsing.
void parseNew(benchmark::State& state)
{
    if (!parsesAlike())
        state.SkipWithError("the frame reads other fields than the reference");
    // Opened after the check, which builds frames and vectors of its own.
    AllocationScope allocations(state);
    for (auto _ : state)
    {
        knx::TunnelingRequestFrame frame;
        knx::cemi::TelegramView telegram;
        parse(frame, telegram);
        readFields(frame, telegram);
    }
}

void parseNewReference(benchmark::State& state)
{
    AllocationScope allocations(state);
    for (auto _ : state)
    {
        // Starts with empty vectors, so the copy of the carried telegram allocates on each pass.
        PlainTunnelling plain;
        benchmark::DoNotOptimize(readPlain(TunnellingRequest.data(), TunnellingRequest.size(), plain));
        readPlainFields(plain);
    }
}

void parseReused(benchmark::State& state)
{
    if (!parsesAlike())
        state.SkipWithError("the frame reads other fields than the reference");
    knx::TunnelingRequestFrame frame;
    knx::cemi::TelegramView telegram;
    // The first parse happens before the scope, so storage that the two objects keep is already
    // there when the loop starts.
    parse(frame, telegram);
    AllocationScope allocations(state);
    for (auto _ : state)
    {
        parse(frame, telegram);
        readFields(frame, telegram);
    }
}

void parseReusedReference(benchmark::State& state)
{
    PlainTunnelling plain;
    // Gives plain.telegram room for the 11 octets; later passes copy into the same storage.
    readPlain(TunnellingRequest.data(), TunnellingRequest.size(), plain);
    AllocationScope allocations(state);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(readPlain(TunnellingRequest.data(), TunnellingRequest.size(), plain));
        readPlainFields(plain);
    }
}

// A sender keeps its frame and telegram objects and rewrites them for every request.
class TunnellingBuilder
{
public:
    // Sets what stays the same from one request to the next: the message code 0x29, a group
    // address as destination and the APCI 0x080 of a group write. Control bits not set here come
    // from the view's defaults, and buildCase compares the outcome with the sample.
    TunnellingBuilder()
    {
        telegram_.setMessageCode(0x29);
        telegram_.setAddressType(1);
        telegram_.setApci(0x080);
    }

    // Fills in the parts that vary per request and returns the length of the frame. The addresses
    // and the value are constant here but still set on each call, so setting them is part of the
    // measured work.
    std::size_t build(std::uint8_t* out, std::size_t capacity, std::uint8_t channel, std::uint8_t sequence)
    {
        telegram_.setSrcAddress(0x1101);
        telegram_.setDestAddress(0x0A03);
        telegram_.setDataByte(1);
        // Writes the telegram straight into the frame's body, so it must come before frame_.write,
        // which puts out what the body holds at that time.
        telegram_.write(frame_.getBody().getTelegram());
        // A reference, so the setters change the frame's own connection header and not a copy.
        knx::ConnectionHeader& connection = frame_.getBody().getConnectionHeader();
        connection.setChannelId(channel);
        connection.setSequenceCounter(sequence);
        knx::Buffer view(out, capacity);
        return frame_.write(view);
    }

private:
    // Both objects outlive a call, so a later build can use the storage left by the one before.
    knx::TunnelingRequestFrame frame_;
    knx::cemi::TelegramView telegram_;
};

template <class Build>
void buildCase(benchmark::State& state, Build&& build)
{
    std::array<std::uint8_t, 64> out{};
    // The trial build checks the bytes and, for a builder that keeps its objects, also does the
    // first-time allocations before the scope opens.
    const std::size_t written = build(out.data(), out.size());
    if (written != TunnellingRequest.size() ||
        !std::equal(TunnellingRequest.begin(), TunnellingRequest.end(), out.begin()))
        state.SkipWithError("the build writes other bytes than the reference");
    AllocationScope allocations(state);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(build(out.data(), out.size()));
        // Counts as a read of the buffer for the compiler, so the bytes written on each pass must
        // really be stored.
        benchmark::ClobberMemory();
    }
}

void buildRequest(benchmark::State& state)
{
    // Lives outside the lambda, which captures it by reference; the trial build and the loop thus
    // work on one and the same builder.
    TunnellingBuilder builder;
    buildCase(state, [&builder](std::uint8_t* out, std::size_t capacity) {
        return builder.build(out, capacity, 0x01, 0x17);
    });
}

void buildRequestReference(benchmark::State& state)
{
    // Takes the same channel 1 and sequence 0x17, which is 23, so both sides must yield the bytes
    // of TunnellingRequest.
    buildCase(state, [](std::uint8_t* out, std::size_t capacity) { return writePlain(out, capacity, 0x01, 0x17); });
}

bool registerCases()
{
    // New objects may allocate twice, once for the carried telegram and once for a payload; reused
    // ones and the builder must do without. The build case has no goal for its ratio.
    BenchCase::add({"knxnetip/tunnelling/parse/new", parseNew, parseNewReference,
                    {{"allocs", Goal::AtMost, 2}, {"ratio", Goal::AtMost, 10}}, {}});
    BenchCase::add({"knxnetip/tunnelling/parse/reused", parseReused, parseReusedReference,
                    {{"allocs", Goal::AtMost, 0}, {"ratio", Goal::AtMost, 5}}, {}});
    BenchCase::add({"knxnetip/tunnelling/build", buildRequest, buildRequestReference, {{"allocs", Goal::AtMost, 0}}, {}});
    return true;
}

// Its initialisation calls registerCases, which nothing else in this namespace does.
const bool registered = registerCases();

} // namespace
