// The C inspection functions and the EMI1-to-cEMI utility over arbitrary octets, every output
// in a heap block of exactly its size, so that a write past it is seen. They fail only with
// status codes: nothing may throw through the C boundary, and the predicates answer 0 or 1.

#include "FuzzInput.h"

#include "tarvo_ap.h"

#include <cstdlib>
#include <memory>

namespace {

using Predicate = int32_t (*)(const uint8_t*, uint32_t);

const Predicate Predicates[] = {&tarvo_ap_is_group, &tarvo_ap_is_group_write, &tarvo_ap_is_group_read,
                                &tarvo_ap_is_group_response, &tarvo_ap_is_data_sec};

using AddressRead = int32_t (*)(const uint8_t*, uint32_t, uint16_t*);

const AddressRead AddressReads[] = {&tarvo_ap_get_dest, &tarvo_ap_get_src, &tarvo_ap_get_apci};

/// One output of `T` in a block of its own size.
template <class T>
std::unique_ptr<T[]> exactly(std::size_t count = 1)
{
    return std::make_unique<T[]>(count);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy of exactly the input's size, also for size 0 (a non-null pointer, as hosts pass).
    const auto telegram = exactly<uint8_t>(size == 0 ? 1 : size);
    for (std::size_t i = 0; i < size; ++i)
        telegram[i] = data[i];
    const auto length = static_cast<uint32_t>(size);

    for (Predicate predicate : Predicates)
    {
        const int32_t answer = predicate(telegram.get(), length);
        if (answer != 0 && answer != 1)
            std::abort();
    }
    for (AddressRead read : AddressReads)
    {
        const auto address = exactly<uint16_t>();
        read(telegram.get(), length, address.get());
    }
    const auto code = exactly<uint8_t>();
    tarvo_ap_get_message_code(telegram.get(), length, code.get());
    const auto serial = exactly<uint8_t>(6);
    tarvo_ap_get_serial_number(telegram.get(), length, serial.get());
    const auto compressed = exactly<bool>();
    tarvo_ap_is_compressed_group_data(telegram.get(), length, compressed.get());

    // The group value and the conversion at a capacity taken from the input's first octet, so
    // that short and exact capacities are both reached.
    const uint32_t capacity = size == 0 ? 1 : 1u + data[0] % 64u;
    const auto value = exactly<uint8_t>(capacity);
    uint32_t valueLength = capacity;
    tarvo_ap_get_group_data(telegram.get(), length, value.get(), &valueLength);
    if (valueLength > capacity)
        std::abort();
    const auto cemi = exactly<uint8_t>(capacity);
    uint32_t cemiLength = capacity;
    tarvo_utils_emi1_to_cemi(telegram.get(), length, cemi.get(), &cemiLength);
    if (cemiLength > capacity)
        std::abort();
    return 0;
}
