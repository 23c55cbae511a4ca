// The datapoint C functions over arbitrary octets: every tarvo_dpt_decode_ function reads the
// input as a value of its main type, into outputs of exactly the size the header names, and
// the descriptor look-up reads the input as a datapoint identifier.
//
// Documented failures: the functions' result codes; nothing may leave them as an exception.

#include "FuzzInput.h"

#include "tarvo_dpt.h"

#include <memory>

namespace {

volatile std::int64_t sink;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> octets = tarvo::fuzz::octets(data, size);
    const std::uint8_t* in = octets.data();
    const auto length = static_cast<std::uint32_t>(octets.size());
    bool b1 = false, b2 = false, b3 = false, b4 = false;
    std::uint8_t u8 = 0;
    std::int8_t s8 = 0;
    std::uint16_t u16 = 0;
    std::int16_t s16 = 0;
    std::uint32_t u32 = 0, u32b = 0;
    std::int32_t s32 = 0;
    float f = 0;
    int i1 = 0, i2 = 0, i3 = 0, i4 = 0;
    // The text buffer the header asks for, on the heap so that a write past it is seen.
    const std::unique_ptr<char[]> text = std::make_unique<char[]>(15);
    const std::int32_t results[] = {
        tarvo_dpt_decode_dpt1(in, length, &b1),
        tarvo_dpt_decode_dpt2(in, length, &b1, &b2),
        tarvo_dpt_decode_dpt3(in, length, &b1, &u8),
        tarvo_dpt_decode_dpt4(in, length, &u8),
        tarvo_dpt_decode_dpt5(in, length, &u8),
        tarvo_dpt_decode_dpt6(in, length, &s8),
        tarvo_dpt_decode_dpt7(in, length, &u16),
        tarvo_dpt_decode_dpt8(in, length, &s16),
        tarvo_dpt_decode_dpt9(in, length, &f),
        tarvo_dpt_decode_dpt10(in, length, &i1, &i2, &i3, &i4),
        tarvo_dpt_decode_dpt11_knx(in, length, &i1, &i2, &i3),
        tarvo_dpt_decode_dpt11(in, length, &i1, &i2, &i3),
        tarvo_dpt_decode_dpt11_yyyy(in, length, &i1, &i2, &i3),
        tarvo_dpt_decode_dpt12(in, length, &u32),
        tarvo_dpt_decode_dpt13(in, length, &s32),
        tarvo_dpt_decode_dpt14(in, length, &f),
        tarvo_dpt_decode_dpt15(in, length, &u32, &b1, &b2, &b3, &b4, &u32b),
        tarvo_dpt_decode_dpt16(in, length, text.get()),
    };
    for (std::int32_t result : results)
        sink = sink + result;

    const std::string id = tarvo::fuzz::text(data, size);
    dpt_descriptor_t descriptor{};
    sink = sink + tarvo_dpt_get_dpt_descriptor(id.c_str(), &descriptor);
    return 0;
}
