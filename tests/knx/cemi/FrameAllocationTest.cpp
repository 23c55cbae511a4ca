/*
 * Replaces the global allocation operators with counting ones and measures how many heap
 * allocations telegram reads, writes and conversions make. A helper runs a callable and returns
 * the growth of the shared counter. Input bytes are therefore built before the measured call, and
 * the tests of reuse first do one unmeasured round so that the buffers have reached their size.
 */
#include "support/TelegramBytes.h"

#include "knx/ApplicationTelegramScaffold.h"
#include "knx/GenericTelegram.h"
#include "knx/TelegramConverter.h"
#include "knx/cemi/Frame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// The replacement operators below pair malloc with free; gcc cannot see that through the
// library's inlined containers and warns about a mismatch that is not there.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Counts the heap allocations of this test program, so that the receive and send paths of a
// cEMI telegram can be held to what they need.
namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size)
{
    ++allocations;
    // malloc(0) may return null, which would look like exhausted memory here, so a request for
    // zero bytes asks for one.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

// The compiler may call the sized form, so it needs the same pairing with free.
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

using namespace tarvo::knx;
using namespace tarvo::test;

namespace {

using Indication = GenericTelegram<cemi::Frame, 41, true, true>;
using GroupWrite = ApplicationTelegramScaffold<GenericTelegram<cemi::Frame, 17, false, true>, 0x080, GreedyFormatter>;

// Everything the callable allocates counts, temporaries included, so keep test data outside it.
template <typename F>
long allocationsOf(F&& f)
{
    const long before = allocations.load();
    f();
    return allocations.load() - before;
}

} // namespace

TEST(KnxCemiFrameAllocations, ReusedTelegramReadsAndWritesWithoutAllocating)
{
    const Bytes wire = hex("29 00 BC E0 11 01 09 01 03 00 80 01 02");
    Indication telegram;
    Bytes out;
    telegram.read(wire);
    telegram.write(out);

    const long count = allocationsOf([&] {
        for (int i = 0; i < 10; ++i)
        {
            telegram.read(wire);
            telegram.write(out);
        }
    });
    EXPECT_EQ(count, 0);
    EXPECT_EQ(out, wire);
}

TEST(KnxCemiFrameAllocations, FirstReadAllocatesOnlyThePayload)
{
    const Bytes wire = hex("29 00 BC E0 11 01 09 01 03 00 80 01 02");
    Indication telegram;
    EXPECT_EQ(allocationsOf([&] { telegram.read(wire); }), 1) << "the payload bytes";

    // The value 1 sits in the low bits of the last octet, 81, so no payload bytes follow.
    const Bytes compressed = hex("29 00 BC E0 11 01 09 01 01 00 81");
    Indication empty;
    EXPECT_EQ(allocationsOf([&] { empty.read(compressed); }), 0) << "no payload, nothing to hold";
}

TEST(KnxCemiFrameAllocations, GreedyScaffoldHoldsNoSecondPayload)
{
    GroupWrite telegram;
    Bytes value = hex("01 02");
    // Eleven octets of header and two of payload make 13, so the write need not grow the buffer.
    // The payload's own memory was allocated before counting and is moved in.
    Bytes out(13);
    EXPECT_EQ(allocationsOf([&] {
                  telegram.setData(std::move(value));
                  telegram.write(out);
              }),
              0);
}

TEST(KnxCemiFrameAllocations, ConversionsAtThePortAllocateNothingOnceWarm)
{
    const Bytes emi = hex("29 BC 11 01 09 01 E3 00 80 01 02");
    const Bytes cemi = hex("11 00 BC E0 11 01 09 01 03 00 80 01 02");
    Bytes up;
    Bytes down;
    // The first conversions let both output buffers grow; the loop then reuses them.
    TelegramConverter::convertEmi2ToEmiC(emi, up);
    TelegramConverter::convertEmiCToEmi2(cemi, down);

    const long count = allocationsOf([&] {
        for (int i = 0; i < 10; ++i)
        {
            TelegramConverter::convertEmi2ToEmiC(emi, up);
            TelegramConverter::convertEmiCToEmi2(cemi, down);
        }
    });
    EXPECT_EQ(count, 0);
    // Octet E3 splits into control field E0 and length 03. The way back joins them again and
    // clears bit 5 of the first control field, turning BC into 9C.
    EXPECT_EQ(up, hex("29 00 BC E0 11 01 09 01 03 00 80 01 02"));
    EXPECT_EQ(down, hex("11 9C 11 01 09 01 E3 00 80 01 02"));
}
