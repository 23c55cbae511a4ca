#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// Copies results of the facades into caller buffers.
class VanticHelper
{
public:
    VanticHelper() = delete;

    /// Zeroes the size bytes of buffer, then copies data to its start. Data longer than size
    /// throws tarvo::access::AccessPortException (code 6) "The specified buffer is too small
    /// to hold the data" and leaves the buffer zeroed.
    static void copyData(const std::vector<uint8_t>& data, uint8_t* buffer, uint32_t size);

    /// Copies every byte of data to buffer, unchecked: only for destinations whose size is
    /// known to be enough (a fixed-width field of a C record as wide as the item).
    static void copyData(const std::vector<uint8_t>& data, uint8_t* buffer);

    /// The copy-out rule of byte results with an in/out length: an empty result sets the
    /// length to 0; one longer than the capacity (*length in) throws
    /// tarvo::access::AccessPortException 6 "The specified buffer is too small to hold the data"
    /// and changes nothing; otherwise the bytes go to the start of the buffer and *length
    /// becomes their number.
    static void copyOut(const std::vector<uint8_t>& result, uint8_t* buffer, uint32_t* length);

    /// Copies text into buffer, cut to size - 1 characters, and zeroes the rest of the size
    /// bytes, so the result always ends with NUL. With size 0 nothing is written.
    static void copyString(const std::string& text, char* buffer, uint32_t size);
};
