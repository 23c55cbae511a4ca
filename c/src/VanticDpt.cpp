/*
 * Supplies the shared groundwork of the datapoint functions: sizes in bits per main type, checked
 * copies to and from the caller's memory, and the descriptor of a datapoint type. Compile-time
 * checks pin the descriptor's layout and the order of the main-type rows, because the code below
 * relies on fixed offsets and on indexing by number. Failures leave as exceptions.
 */
#include "VanticDpt.h"

#include "VanticBoundary.h"
#include "access/core/AccessPortException.h"
#include "knx/Datapoint.h"
#include "knx/DatapointFactory.h"
#include "knx/DatapointTypeTable.h"
#include "tarvo_error.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <stdexcept>

static_assert(sizeof(dpt_descriptor_t) == 48, "dpt_descriptor_t is 48 bytes");
static_assert(offsetof(dpt_descriptor_t, id) == 0 && sizeof(dpt_descriptor_t::id) == 13, "identifier field");
static_assert(offsetof(dpt_descriptor_t, name) == 13 && sizeof(dpt_descriptor_t::name) == 30, "name field");
static_assert(offsetof(dpt_descriptor_t, reserved) == 43, "reserved byte");
static_assert(offsetof(dpt_descriptor_t, size_in_bits) == 44 && sizeof(dpt_descriptor_t::size_in_bits) == 4,
              "size in bits");

namespace {

// Counts through the rows and ends at 17 for 16 of them; mainType() and bits() index with number -
// 1 and would pick the wrong row if one were missing or moved.
constexpr bool mainTypesInOrder()
{
    int number = 1;
    for (const VanticDpt::MainType& type : VanticDpt::MainTypes)
        if (type.number != number++)
            return false;
    return number == VanticDpt::MainTypeCount + 1;
}

static_assert(mainTypesInOrder(), "one row per main type 1 to 16, in order");

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.vantic.dpt");
    return instance;
}

} // namespace

std::uint32_t VanticDpt::bits(int number)
{
    // Filled on the first call; C++ makes the initialisation of a local static thread-safe. An
    // entry whose text does not start with a number stays 0, since from_chars then leaves its
    // target unchanged.
    static const std::array<std::uint32_t, MainTypeCount> sizes = [] {
        std::array<std::uint32_t, MainTypeCount> fromTable{};
        for (std::size_t i = 0; i < MainTypeCount; ++i)
        {
            const char* text = tarvo::knx::DatapointTypeTable::find(MainTypes[i].index)->sizeInBit;
            std::from_chars(text, text + std::strlen(text), fromTable[i]);
        }
        return fromTable;
    }();
    return sizes[static_cast<std::size_t>(number - 1)];
}

void VanticDpt::copyDatapointData(std::uint8_t* data, std::uint32_t* length, const unsigned char* octets,
                                  std::size_t count, std::uint32_t bits)
{
    if (*length < count)
    {
        poco_error(logger(), fmt::format("Buffer Overflow: Datapoint Length: {} Buffer Length: {}", count, *length));
        throw tarvo::access::AccessPortException("Datapoint Buffer Overflow", TARVO_ERROR_BUFFER_TOO_SMALL);
    }
    // From here length changes its unit: on entry it was a capacity in octets, now it is a size in
    // bits. A caller that reuses the variable must set the capacity again.
    std::copy_n(octets, count, data);
    *length = bits;
}

void VanticDpt::checkData(const std::uint8_t* data, std::uint32_t length, std::size_t expected)
{
    if (length != expected)
        throw Poco::DataFormatException("Invalid data length");
    VanticBoundary::checkPointer(data, "data");
}

void VanticDpt::copyDescriptorText(char* field, const std::string& text, std::size_t width)
{
    std::memset(field, 0, width);
    if (text.empty())
        return;
    const std::size_t count = text.copy(field, width);
    // For "DPT-1" in the 13-byte identifier field this is byte 5; for a text of 13 or more
    // characters it is byte 13, the first of the name.
    field[count] = '\0';
}

void VanticDpt::describe(const char* id, dpt_descriptor_t* descriptor)
{
    const std::string identifier = toString(id);
    VanticBoundary::checkPointer(descriptor, "descriptor");
    const tarvo::knx::Datapoint datapoint = tarvo::knx::DatapointFactory::create(identifier);

    // Filled in a copy of the caller's record (whose reserved byte may stay), handed over whole.
    char record[sizeof(dpt_descriptor_t)];
    // Everything that can throw comes before the final copy back, which is why a failure leaves
    // the caller's record as it was.
    std::memcpy(record, descriptor, sizeof record);
    // The identifier's terminating zero may fall on the first byte of the name, so the name
    // comes second.
    copyDescriptorText(record + offsetof(dpt_descriptor_t, id), datapoint.getId(), sizeof(dpt_descriptor_t::id));
    // A name of 30 or more characters puts its zero on byte 43, the reserved one; a shorter name
    // leaves that byte as the caller had it.
    copyDescriptorText(record + offsetof(dpt_descriptor_t, name), datapoint.getName(), sizeof(dpt_descriptor_t::name));
    const auto bits = static_cast<std::uint32_t>(datapoint.getSizeInBits());
    std::memcpy(record + offsetof(dpt_descriptor_t, size_in_bits), &bits, sizeof bits);
    std::memcpy(descriptor, record, sizeof record);
}

std::string VanticDpt::toString(const char* text)
{
    // Building a std::string from null is undefined behaviour, so the failure is thrown
    // explicitly. VanticBoundary translates it to TARVO_ERROR_UNKNOWN, not to the null-pointer
    // code.
    if (text == nullptr)
        throw std::logic_error("basic_string: construction from null is not valid");
    return text;
}
