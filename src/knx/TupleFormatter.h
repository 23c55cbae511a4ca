/*
 * Maps a list of bit widths, fixed at compile time, to an array of 32-bit values and back to
 * packed octets. Reading and writing walk the widths with a running bit position and leave each
 * field to the bit reader or writer, so fields may straddle octets. Static assertions reject
 * unusable width lists at compile time.
 */
#pragma once

#include "knx/AbstractFormatter.h"
#include "knx/Buffer.h"
#include "knx/TupleFormatterBitReader.h"
#include "knx/TupleFormatterBitWriter.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarvo {
namespace knx {

/// A fixed run of up to ten bit fields packed from the most significant bit of octet 0
/// onwards; a width of 0 ends the run. Every instance fills whole octets.
template <int W0, int W1 = 0, int W2 = 0, int W3 = 0, int W4 = 0,
          int W5 = 0, int W6 = 0, int W7 = 0, int W8 = 0, int W9 = 0>
class TupleFormatter : public AbstractFormatter
{
    static constexpr std::array<int, 10> allWidths{W0, W1, W2, W3, W4, W5, W6, W7, W8, W9};

    // Stops at the first 0, so widths given after a gap are ignored: 4, 4, 0, 8 counts as two
    // fields.
    static constexpr std::size_t countFields()
    {
        std::size_t n = 0;
        while (n < allWidths.size() && allWidths[n] != 0)
            ++n;
        return n;
    }

    // Accepts 0 because unused parameters default to it; a leading 0 is caught by the FieldCount
    // assertion instead.
    static constexpr bool widthsInRange()
    {
        for (int width : allWidths)
            if (width < 0 || width > 32)
                return false;
        return true;
    }

    static constexpr int totalBits()
    {
        int bits = 0;
        for (std::size_t i = 0; i < countFields(); ++i)
            bits += allWidths[i];
        return bits;
    }

public:
    static constexpr std::size_t FieldCount = countFields();
    static_assert(widthsInRange(), "a field is 1 to 32 bits wide");
    static_assert(FieldCount > 0, "a tuple needs at least one field");
    static_assert(totalBits() % 8 == 0, "a tuple fills whole octets");

    std::uint64_t size() const override { return static_cast<std::uint64_t>(totalBits() / 8); }
    bool isValid() const override { return true; }

    // An index of FieldCount or more throws std::out_of_range. Values are stored unmasked, so
    // getValue() returns just what setValue() was given, even beyond the field's width.
    std::uint32_t getValue(std::size_t index) const { return values_.at(index); }
    void setValue(std::size_t index, std::uint32_t value) { values_.at(index) = value; }

protected:
    std::uint64_t readImpl(const Buffer& buffer) override
    {
        int position = 0;
        for (std::size_t i = 0; i < FieldCount; ++i)
        {
            // With widths 4 and 12 the second field starts at position 4, which is octet 0, bit 4,
            // and runs through octet 1.
            values_[i] = TupleFormatterBitReader::read(position / 8, position % 8, allWidths[i], buffer);
            position += allWidths[i];
        }
        return size();
    }

    std::uint64_t writeImpl(Buffer& buffer) override
    {
        int position = 0;
        for (std::size_t i = 0; i < FieldCount; ++i)
        {
            TupleFormatterBitWriter::write(position / 8, position % 8, allWidths[i], buffer, values_[i]);
            position += allWidths[i];
        }
        return size();
    }

private:
    std::array<std::uint32_t, FieldCount> values_{};
};

} // namespace knx
} // namespace tarvo
