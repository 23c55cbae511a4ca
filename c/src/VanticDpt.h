#pragma once

#include "knx/DatapointTypes.h"
#include "tarvo_dpt.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

/// What the tarvo_dpt_ functions share: the main types they serve, the copies into the
/// caller's memory and the descriptor lookup.
///
/// The encode and decode functions run the family codecs on plain octets
/// (tarvo::knx::DatapointOctetCodec), take the octet counts from MainTypes and the sizes in
/// bits from the datapoint-type table; they build no datapoint.
class VanticDpt
{
public:
    VanticDpt() = delete;

    /// A main type of the C interface: its index in the datapoint-type table and the octets its
    /// codec writes and reads. The size in bits that the encoders report is the table's own
    /// ("Dpt.SizeInBit" of the row at index, see bits()).
    struct MainType
    {
        int number;
        int index;
        std::size_t octets;
    };

    static constexpr MainType MainTypes[] = {
        {1, tarvo::knx::DatapointTypes::Dpt1, 1},
        {2, tarvo::knx::DatapointTypes::Dpt2, 1},
        {3, tarvo::knx::DatapointTypes::Dpt3, 1},
        {4, tarvo::knx::DatapointTypes::Dpt4, 1},
        {5, tarvo::knx::DatapointTypes::Dpt5, 1},
        {6, tarvo::knx::DatapointTypes::Dpt6, 1},
        {7, tarvo::knx::DatapointTypes::Dpt7, 2},
        {8, tarvo::knx::DatapointTypes::Dpt8, 2},
        {9, tarvo::knx::DatapointTypes::Dpt9, 2},
        {10, tarvo::knx::DatapointTypes::Dpt10, 3},
        {11, tarvo::knx::DatapointTypes::Dpt11, 3},
        {12, tarvo::knx::DatapointTypes::Dpt12, 4},
        {13, tarvo::knx::DatapointTypes::Dpt13, 4},
        {14, tarvo::knx::DatapointTypes::Dpt14, 4},
        {15, tarvo::knx::DatapointTypes::Dpt15, 4},
        {16, tarvo::knx::DatapointTypes::Dpt16, 14},
    };

    static constexpr std::size_t MainTypeCount = sizeof MainTypes / sizeof MainTypes[0];

    /// The row of main type number (1 to 16).
    static constexpr const MainType& mainType(int number) { return MainTypes[number - 1]; }

    /// The size in bits of main type number (1 to 16): "Dpt.SizeInBit" of its row in the
    /// datapoint-type table, read from the table once per process.
    static std::uint32_t bits(int number);

    /// The encoded octets to the start of data, and the size in bits to length. A capacity
    /// (the length on entry) below count logs "Buffer Overflow: Datapoint Length: <count>
    /// Buffer Length: <capacity>" on "tarvo.vantic.dpt" and throws
    /// tarvo::access::AccessPortException "Datapoint Buffer Overflow" (code 6) before anything
    /// is written.
    static void copyDatapointData(std::uint8_t* data, std::uint32_t* length, const unsigned char* octets,
                                  std::size_t count, std::uint32_t bits);

    /// The caller's data as the N octets a decoder reads. A length other than N throws
    /// Poco::DataFormatException "Invalid data length" without reading data; a null data
    /// pointer then throws the null-pointer failure.
    template <std::size_t N>
    static std::array<unsigned char, N> takeOctets(const std::uint8_t* data, std::uint32_t length)
    {
        checkData(data, length, N);
        std::array<unsigned char, N> octets;
        for (std::size_t i = 0; i < N; ++i)
            octets[i] = data[i];
        return octets;
    }

    /// Zeroes the width bytes of field, then copies the first width characters of text (all
    /// of a shorter one) to it with one zero byte behind the last character copied. For a
    /// text of width characters or more that byte is the one behind the field, which must
    /// belong to the same record.
    static void copyDescriptorText(char* field, const std::string& text, std::size_t width);

    /// Fills the descriptor of the type named id, or of "DPT-1" when none has that
    /// identifier; on failure the record is not touched.
    static void describe(const char* id, dpt_descriptor_t* descriptor);

    /// A zero-terminated text as a string; a null one throws std::logic_error
    /// "basic_string: construction from null is not valid".
    static std::string toString(const char* text);

private:
    static void checkData(const std::uint8_t* data, std::uint32_t length, std::size_t expected);
};
