// The cEMI telegram model: reading a received group write, building one to send.

#include "support/AllocationScope.h"
#include "support/BenchCase.h"

#include "knx/AddressParser.h"
#include "knx/ApplicationTelegramCatalogue.h"
#include "knx/Buffer.h"
#include "knx/cemi/Frame.h"
#include "knx/cemi/TelegramView.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using namespace tarvo;
using bench::AllocationScope;
using bench::BenchCase;
using bench::Goal;

namespace {

// L_Data.ind group write from 1.1.1 to 1/2/3 with one data octet.
const std::vector<std::uint8_t> GroupWriteIndication = {0x29, 0x00, 0xBC, 0xE0, 0x11, 0x01,
                                                        0x0A, 0x03, 0x03, 0x00, 0x80, 0x0C};
// The L_Data.req group write that the build cases produce: switch 1/2/3 on, the value in the
// APCI's data bits.
const std::array<std::uint8_t, 11> GroupWriteRequest = {0x11, 0x00, 0xBC, 0xE0, 0x11, 0x01,
                                                        0x0A, 0x03, 0x01, 0x00, 0x81};

using GroupWriteTelegram = knx::GroupValue_Write_Scaffold<knx::ApplicationRequestTelegram>;

// The fields a receiver wants from a telegram, as plain members.
struct PlainTelegram
{
    std::uint16_t source = 0;
    std::uint16_t destination = 0;
    // The ten-bit APCI; for group values the six data bits are cleared.
    std::uint16_t apci = 0;
    std::vector<std::uint8_t> data;
};

// The hand-written reading: the same bounds checks, shifts and masks, the payload copied out.
bool readPlain(const std::uint8_t* p, std::size_t size, PlainTelegram& out)
{
    // The length octet p[1] is read next, so two octets must be there.
    if (size < 2)
        return false;
    // p[1] counts the octets of additional information that lie before the control fields. It is 0
    // in the sample, which puts control at 2.
    const std::size_t control = 2u + p[1];
    // Eight octets follow from here: two control, two source, two destination, the length and the
    // TPCI. This one test covers the reads up to p[control + 7].
    if (size < control + 8)
        return false;
    out.source = static_cast<std::uint16_t>(p[control + 2] << 8 | p[control + 3]);
    out.destination = static_cast<std::uint16_t>(p[control + 4] << 8 | p[control + 5]);
    const std::uint8_t tpci = p[control + 7];
    std::size_t next = control + 8;
    out.apci = 0;
    // A set top bit marks a control telegram, which has no APCI octet. The APCI then stays 0 and
    // the payload starts right after the TPCI.
    if ((tpci & 0x80u) == 0)
    {
        if (size < next + 1)
            return false;
        // The two low TPCI bits are the top of the APCI. In the sample 0x00 and 0x80 give 0x080, a
        // group write; a short write of 1 would give 0x081 and be reduced to 0x080 as well.
        const unsigned apci = (tpci & 0x03u) << 8 | p[next++];
        // Group values carry data in the low six bits of their short APCI.
        out.apci = static_cast<std::uint16_t>((apci & 0x3C0u) <= 0x080u ? apci & 0x3C0u : apci);
    }
    // In the sample next is 11 of 12 octets, so the payload is the single octet 0x0C. With next
    // equal to size it is empty. assign keeps the vector's capacity, which is what makes a reused
    // object cheap to fill.
    out.data.assign(p + next, p + size);
    return true;
}

// Returns the number of octets written, or 0 with the buffer untouched when fewer than 11 fit.
std::size_t writePlain(std::uint8_t* p, std::size_t capacity, std::uint16_t source, std::uint16_t destination,
                       std::uint8_t value)
{
    if (capacity < 11)
        return 0;
    p[0] = 0x11;
    p[1] = 0x00;
    p[2] = 0xBC;
    p[3] = 0xE0;
    p[4] = static_cast<std::uint8_t>(source >> 8);
    p[5] = static_cast<std::uint8_t>(source);
    p[6] = static_cast<std::uint8_t>(destination >> 8);
    p[7] = static_cast<std::uint8_t>(destination);
    p[8] = 0x01;
    p[9] = 0x00;
    // The mask holds the value to the six data bits, so it cannot spill into the APCI bits above
    // them. Value 1 gives 0x81.
    p[10] = static_cast<std::uint8_t>(0x80u | (value & 0x3Fu));
    return 11;
}

// The three decimal parts of an address text, without checks.
std::array<unsigned, 3> parsePlainParts(const std::string& text, char separator)
{
    // The parts start at 0 because the digits are accumulated: "12" becomes 1 * 10 + 2. Digits
    // after a third separator are dropped by the bounds test instead of being written past the
    // array.
    std::array<unsigned, 3> parts{};
    std::size_t part = 0;
    for (const char c : text)
    {
        if (c == separator)
            ++part;
        else if (part < parts.size())
            parts[part] = parts[part] * 10 + static_cast<unsigned>(c - '0');
    }
    return parts;
}

// Packs area, line and device as 4, 4 and 8 bits: "1.1.1" gives 0x1000 | 0x0100 | 0x01 = 0x1101.
unsigned parsePlainIndividual(const std::string& text)
{
    const auto parts = parsePlainParts(text, '.');
    return parts[0] << 12 | parts[1] << 8 | parts[2];
}

// Packs main, middle and sub group as 5, 3 and 8 bits: "1/2/3" gives 0x0800 | 0x0200 | 0x03 =
// 0x0A03.
unsigned parsePlainGroup(const std::string& text)
{
    const auto parts = parsePlainParts(text, '/');
    return parts[0] << 11 | parts[1] << 8 | parts[2];
}

// DoNotOptimize makes the compiler produce the value of each getter; without it the unused reads
// could be dropped from the timed loop. For the payload the pointer is enough.
template <class T>
void readFields(const T& telegram)
{
    benchmark::DoNotOptimize(telegram.getSrcAddress());
    benchmark::DoNotOptimize(telegram.getDestAddress());
    benchmark::DoNotOptimize(telegram.getApci());
    benchmark::DoNotOptimize(telegram.getData().data());
}

// Must consume the same four fields as readFields, or the two sides of the ratio would do
// different work.
void readPlainFields(const PlainTelegram& telegram)
{
    benchmark::DoNotOptimize(telegram.source);
    benchmark::DoNotOptimize(telegram.destination);
    benchmark::DoNotOptimize(telegram.apci);
    benchmark::DoNotOptimize(telegram.data.data());
}

// Both readings must agree before either is timed.
bool readsAlike()
{
    // readPlain stands first in the condition below, so plain is filled before its fields are
    // compared.
    knx::cemi::TelegramView telegram;
    telegram.read(GroupWriteIndication);
    PlainTelegram plain;
    return readPlain(GroupWriteIndication.data(), GroupWriteIndication.size(), plain) &&
           telegram.getSrcAddress() == plain.source && telegram.getDestAddress() == plain.destination &&
           telegram.getApci() == plain.apci && telegram.getData() == plain.data;
}

// Creates the telegram inside the loop, so construction, reading and destruction are part of the
// time.
void readNew(benchmark::State& state)
{
    // An error set before the loop keeps the loop from running, and the summary leaves out runs
    // with an error. A wrong reading is thus reported instead of being timed.
    if (!readsAlike())
        state.SkipWithError("the telegram reads other fields than the reference");
    // Opened after the check, so that what readsAlike allocates lies outside the scope.
    AllocationScope allocations(state);
    for (auto _ : state)
    {
        knx::cemi::TelegramView telegram;
        telegram.read(GroupWriteIndication);
        readFields(telegram);
    }
}

void readNewReference(benchmark::State& state)
{
    AllocationScope allocations(state);
    for (auto _ : state)
    {
        // A new object has an empty vector, so the payload copy has to allocate on each pass.
        PlainTelegram telegram;
        benchmark::DoNotOptimize(readPlain(GroupWriteIndication.data(), GroupWriteIndication.size(), telegram));
        readPlainFields(telegram);
    }
}

void readReused(benchmark::State& state)
{
    if (!readsAlike())
        state.SkipWithError("the telegram reads other fields than the reference");
    knx::cemi::TelegramView telegram;
    // A first read outside the scope gives the object its storage, so the loop measures reading
    // into a telegram that has been used before.
    telegram.read(GroupWriteIndication);
    AllocationScope allocations(state);
    for (auto _ : state)
    {
        telegram.read(GroupWriteIndication);
        readFields(telegram);
    }
}

void readReusedReference(benchmark::State& state)
{
    PlainTelegram telegram;
    // Lets the vector grow to the payload's size beforehand; assign then finds enough capacity in
    // the loop.
    readPlain(GroupWriteIndication.data(), GroupWriteIndication.size(), telegram);
    AllocationScope allocations(state);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(readPlain(GroupWriteIndication.data(), GroupWriteIndication.size(), telegram));
        readPlainFields(telegram);
    }
}

// Makes a new telegram per call and returns the length that write reports. Message code, control
// octets and APCI are not set here, so they come from the telegram type, and buildCase checks them
// against the expected bytes.
std::size_t buildTelegram(std::uint8_t* out, std::size_t capacity, std::uint16_t source, std::uint16_t destination)
{
    GroupWriteTelegram telegram;
    telegram.setSrcAddress(source);
    telegram.setDestAddress(destination);
    telegram.setDataByte(1);
    knx::Buffer view(out, capacity);
    return telegram.write(view);
}

template <class Build>
void buildCase(benchmark::State& state, Build&& build)
{
    std::array<std::uint8_t, 32> out{};
    // A trial build whose result is checked before the scope opens. The length is compared first,
    // so a build that returns 0 is rejected without looking at the bytes.
    const std::size_t written = build(out.data(), out.size());
    if (written != GroupWriteRequest.size() || !std::equal(GroupWriteRequest.begin(), GroupWriteRequest.end(), out.begin()))
        state.SkipWithError("the build writes other bytes than the reference");
    AllocationScope allocations(state);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(build(out.data(), out.size()));
        // Makes the compiler assume that the buffer is read here, so the stores of one pass cannot
        // be dropped because the next overwrites them.
        benchmark::ClobberMemory();
    }
}

void buildNumeric(benchmark::State& state)
{
    // 0x1101 and 0x0A03 are 1.1.1 and 1/2/3 already encoded, which keeps text parsing out of this
    // case.
    buildCase(state, [](std::uint8_t* out, std::size_t capacity) {
        return buildTelegram(out, capacity, 0x1101, 0x0A03);
    });
}

void buildNumericReference(benchmark::State& state)
{
    buildCase(state, [](std::uint8_t* out, std::size_t capacity) {
        return writePlain(out, capacity, 0x1101, 0x0A03, 1);
    });
}

// Built once at start-up, so the loops of the text cases parse the strings without constructing
// them.
const std::string SourceText = "1.1.1";
const std::string DestinationText = "1/2/3";

void buildText(benchmark::State& state)
{
    // Both addresses are parsed anew on each pass, so the difference to the numeric case is the
    // cost of parsing.
    buildCase(state, [](std::uint8_t* out, std::size_t capacity) {
        const auto source = static_cast<std::uint16_t>(knx::AddressParser::parseIndividual(SourceText));
        const auto destination = static_cast<std::uint16_t>(knx::AddressParser::parseGroup(DestinationText));
        return buildTelegram(out, capacity, source, destination);
    });
}

void buildTextReference(benchmark::State& state)
{
    buildCase(state, [](std::uint8_t* out, std::size_t capacity) {
        const auto source = static_cast<std::uint16_t>(parsePlainIndividual(SourceText));
        const auto destination = static_cast<std::uint16_t>(parsePlainGroup(DestinationText));
        return writePlain(out, capacity, source, destination, 1);
    });
}

bool registerCases()
{
    // A new object may allocate once, for its payload, while a reused one may not allocate at all
    // and has the tighter ratio. The build cases have no goal for the ratio; the summary still
    // prints it.
    BenchCase::add({"cemi/read/new", readNew, readNewReference,
                    {{"allocs", Goal::AtMost, 1}, {"ratio", Goal::AtMost, 8}}, {}});
    BenchCase::add({"cemi/read/reused", readReused, readReusedReference,
                    {{"allocs", Goal::AtMost, 0}, {"ratio", Goal::AtMost, 4}}, {}});
    BenchCase::add({"cemi/build/numeric", buildNumeric, buildNumericReference, {{"allocs", Goal::AtMost, 0}}, {}});
    BenchCase::add({"cemi/build/text", buildText, buildTextReference, {{"allocs", Goal::AtMost, 0}}, {}});
    return true;
}

// Initialising this constant is what runs registerCases. Without it the cases would not be
// registered.
const bool registered = registerCases();

} // namespace
