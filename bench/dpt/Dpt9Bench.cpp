// The KNX 2-octet float of main type 9, encoded and decoded through the C functions and through
// the codecs on one datapoint. Each operation handles the three values 21.0, -273.0 and
// 670433.28 (the largest that encodes), one after the other.

#include "support/AllocationScope.h"
#include "support/BenchCase.h"

#include "knx/Datapoint.h"
#include "knx/DatapointCodecs.h"
#include "knx/DatapointFactory.h"
#include "knx/DatapointTypes.h"
#include "tarvo_dpt.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace tarvo;
using bench::AllocationScope;
using bench::BenchCase;
using bench::Goal;

namespace {

const std::array<float, 3> Values = {21.0f, -273.0f, 670433.28f};
// Encoded[i] belongs to Values[i], so the two arrays must keep the same order. For 21.0 the
// product 2100 is halved once to 1050 (0x41A) with exponent 1, which gives 0x0C 0x1A.
const std::array<std::array<std::uint8_t, 2>, 3> Encoded = {{{0x0C, 0x1A}, {0xA1, 0x56}, {0x7F, 0xFE}}};
constexpr std::uint32_t Bits = 16;

// The hand-written 2-octet float: value * 100 rounded half away from zero, halved with rounding
// half up until the mantissa holds it; false where no exponent up to 15 does or 0x7FFF would
// result.
bool encodePlain(float value, std::uint8_t* out)
{
    // The product stays a float, so large values are already rounded here: 670433.28f times 100
    // becomes 67043324, not 67043328.
    const float product = value * 100.0f;
    const double rounded = product > 0 ? static_cast<double>(product) + 0.5 : static_cast<double>(product) - 0.5;
    // Tested before the cast, because converting a double outside the int32 range is undefined.
    // Written as a negated "inside the range" so that NaN, which fails both comparisons, is
    // refused as well.
    if (!(rounded < 2147483648.0 && rounded > -2147483648.0))
        return false;
    const auto m = static_cast<std::int32_t>(rounded);
    const bool negative = m < 0;
    const auto a = static_cast<std::uint32_t>(std::llabs(m));
    // Sign and mantissa together form a two's complement number from -2048 to 2047, so a negative
    // magnitude may be one larger.
    const std::uint32_t limit = negative ? 2048 : 2047;
    unsigned exponent = 0;
    std::uint32_t r = a;
    while (r > limit)
    {
        ++exponent;
        // Each pass shifts the original magnitude, not the previous r, so rounding errors do not
        // add up. The last bit shifted out is added back: 67043324 >> 15 is 2045 and the bit below
        // is 1, giving 2046. The addition can also push r over the limit and cost one more
        // exponent, as with 4095: 2048 at exponent 1, then 1024 at exponent 2.
        r = (a >> exponent) + ((a >> (exponent - 1)) & 1u);
    }
    // A positive 2047 at exponent 15 would be the octets 0x7F 0xFF, which decodePlain refuses as
    // no value.
    if (exponent > 15 || (!negative && exponent == 15 && r == limit))
        return false;
    // Two's complement without the sign bit: -273.0 gives r = 1706 at exponent 4, so 342 (0x156)
    // is stored and the octets are 0xA1 0x56. An r of 2048 gives 0, which with the sign bit set
    // still means -2048.
    const std::uint32_t mantissa = negative ? 2048 - r : r;
    out[0] = static_cast<std::uint8_t>((negative ? 0x80u : 0u) | exponent << 3 | mantissa >> 8);
    out[1] = static_cast<std::uint8_t>(mantissa);
    return true;
}

bool decodePlain(const std::uint8_t* data, std::uint32_t length, float& value)
{
    if (length != 2 || (data[0] == 0x7F && data[1] == 0xFF))
        return false;
    int mantissa = (data[0] & 0x07) << 8 | data[1];
    // The sign bit weighs -2048, so the stored 342 becomes -1706 again.
    if ((data[0] & 0x80) != 0)
        mantissa -= 2048;
    // The integer product stays within 2048 * 32768 and cannot overflow. The division is done in
    // double and narrowed once. -1706 * 16 / 100 gives -272.96, not -273.0: decoding returns the
    // nearest step the exponent allows.
    value = static_cast<float>(mantissa * (1 << (data[0] >> 3 & 0x0F)) / 100.0);
    return true;
}

// The C functions' contract by hand: capacity test, the octets and the length in bits.
std::int32_t encodePlainC(std::uint8_t* data, std::uint32_t* length, float value)
{
    std::uint8_t octets[2];
    if (!encodePlain(value, octets))
        return 2;
    // On entry *length is the capacity in octets, on success it becomes the length in bits. A
    // refused value is reported before a short buffer, and both leave data and *length untouched.
    if (*length < 2)
        return 6;
    data[0] = octets[0];
    data[1] = octets[1];
    *length = Bits;
    return 0;
}

// Both ways and the reference must give the same octets and values before any is timed.
bool allAgree()
{
    knx::Datapoint datapoint = knx::DatapointFactory::create(knx::DatapointTypes::Dpt9);
    for (std::size_t i = 0; i < Values.size(); ++i)
    {
        std::uint8_t c[2] = {};
        // Set anew for each value, since the encoder overwrites it with 16.
        std::uint32_t length = sizeof c;
        std::uint8_t plain[2] = {};
        float back = 0;
        float plainBack = 0;
        if (tarvo_dpt_encode_dpt9(c, &length, Values[i]) != 0 || length != Bits || !encodePlain(Values[i], plain))
            return false;
        knx::encode_DPT9(datapoint, Values[i]);
        const std::vector<std::uint8_t> expected(Encoded[i].begin(), Encoded[i].end());
        if (std::vector<std::uint8_t>(c, c + 2) != expected || std::vector<std::uint8_t>(plain, plain + 2) != expected ||
            datapoint.getData() != expected)
            return false;
        // The decoded values are compared with each other and not with Values, because encoding
        // loses precision. Exact float comparison is fine here, as all three decode the same
        // octets.
        if (tarvo_dpt_decode_dpt9(c, 2, &back) != 0 || !decodePlain(c, 2, plainBack) || back != plainBack ||
            knx::decode_DPT9(datapoint) != back)
            return false;
    }
    return true;
}

// After SkipWithError the caller still runs on, but its benchmark loop makes no iterations, so
// nothing is timed.
void checkAgreement(benchmark::State& state)
{
    if (!allAgree())
        state.SkipWithError("the ways give other octets or values than the reference");
}

using EncodeC = std::int32_t (*)(std::uint8_t*, std::uint32_t*, float);
using DecodeC = std::int32_t (*)(const std::uint8_t*, std::uint32_t, float*);

void encodeInto(benchmark::State& state, EncodeC encode)
{
    std::uint8_t data[4];
    AllocationScope allocations(state);
    for (auto _ : state)
        for (const float value : Values)
        {
            // The capacity must be restored before each call; otherwise the 16 bits left by the
            // last one would pass for 16 octets of room.
            std::uint32_t length = sizeof data;
            benchmark::DoNotOptimize(encode(data, &length, value));
            benchmark::DoNotOptimize(length);
            benchmark::ClobberMemory();
        }
}

void decodeFrom(benchmark::State& state, DecodeC decode)
{
    // Octets the compiler cannot see, read afresh each time.
    auto data = Encoded;
    AllocationScope allocations(state);
    for (auto _ : state)
        for (const auto& octets : data)
        {
            float value = 0;
            benchmark::DoNotOptimize(decode(octets.data(), 2, &value));
            benchmark::DoNotOptimize(value);
            benchmark::ClobberMemory();
        }
}

// Gives decodePlain the signature of DecodeC, so that decodeFrom can run it in the same loop as
// the library function.
std::int32_t decodePlainC(const std::uint8_t* data, std::uint32_t length, float* value)
{
    return decodePlain(data, length, *value) ? 0 : 2;
}

void encodeC(benchmark::State& state)
{
    checkAgreement(state);
    encodeInto(state, tarvo_dpt_encode_dpt9);
}

void encodeCReference(benchmark::State& state)
{
    encodeInto(state, encodePlainC);
}

void decodeC(benchmark::State& state)
{
    checkAgreement(state);
    decodeFrom(state, tarvo_dpt_decode_dpt9);
}

void decodeCReference(benchmark::State& state)
{
    decodeFrom(state, decodePlainC);
}

// The datapoint keeps its octets; the reference keeps them in a vector of its own.
void encodeDatapoint(benchmark::State& state)
{
    checkAgreement(state);
    knx::Datapoint datapoint = knx::DatapointFactory::create(knx::DatapointTypes::Dpt9);
    // Opened after the datapoint is created, so the scope covers the encoding loop and not the
    // setup.
    AllocationScope allocations(state);
    for (auto _ : state)
        for (const float value : Values)
        {
            knx::encode_DPT9(datapoint, value);
            benchmark::DoNotOptimize(datapoint.getData().data());
        }
}

void encodeDatapointReference(benchmark::State& state)
{
    // Already holds two octets, so the assign in the loop reuses this storage and does not
    // allocate.
    std::vector<std::uint8_t> data(2);
    AllocationScope allocations(state);
    for (auto _ : state)
        for (const float value : Values)
        {
            std::uint8_t octets[2];
            benchmark::DoNotOptimize(encodePlain(value, octets));
            data.assign(octets, octets + 2);
            benchmark::DoNotOptimize(data.data());
        }
}

void decodeDatapoint(benchmark::State& state)
{
    checkAgreement(state);
    std::vector<knx::Datapoint> datapoints;
    datapoints.reserve(Values.size());
    for (const float value : Values)
    {
        datapoints.push_back(knx::DatapointFactory::create(knx::DatapointTypes::Dpt9));
        // Encoded ahead of the loop, one datapoint per value, so that only decoding is timed.
        knx::encode_DPT9(datapoints.back(), value);
    }
    AllocationScope allocations(state);
    for (auto _ : state)
        for (const knx::Datapoint& datapoint : datapoints)
        {
            benchmark::DoNotOptimize(knx::decode_DPT9(datapoint));
            benchmark::ClobberMemory();
        }
}

void decodeDatapointReference(benchmark::State& state)
{
    std::array<std::vector<std::uint8_t>, 3> data;
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i].assign(Encoded[i].begin(), Encoded[i].end());
    AllocationScope allocations(state);
    for (auto _ : state)
        for (const auto& octets : data)
        {
            float value = 0;
            benchmark::DoNotOptimize(decodePlain(octets.data(), static_cast<std::uint32_t>(octets.size()), value));
            benchmark::DoNotOptimize(value);
            benchmark::ClobberMemory();
        }
}

bool registerCases()
{
    // Only the two C cases carry goals: no allocations and at most 4 times the reference. The
    // datapoint cases are registered without limits.
    BenchCase::add(
        {"dpt9/encode/c", encodeC, encodeCReference, {{"allocs", Goal::AtMost, 0}, {"ratio", Goal::AtMost, 4}}, {}});
    BenchCase::add(
        {"dpt9/decode/c", decodeC, decodeCReference, {{"allocs", Goal::AtMost, 0}, {"ratio", Goal::AtMost, 4}}, {}});
    BenchCase::add({"dpt9/encode/datapoint", encodeDatapoint, encodeDatapointReference, {}, {}});
    BenchCase::add({"dpt9/decode/datapoint", decodeDatapoint, decodeDatapointReference, {}, {}});
    return true;
}

// Its initialiser registers the cases during static initialisation, so no explicit call is needed;
// the true it returns only serves to initialise the constant.
const bool registered = registerCases();

} // namespace
