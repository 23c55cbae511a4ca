/*
 * Copies byte vectors and strings into caller buffers, with size checks in all but the
 * two-argument copyData, which the other byte copies use once their check has passed.
 */
#include "VanticHelper.h"

#include "access/core/AccessPortException.h"
#include "tarvo_error.h"

#include <algorithm>
#include <cstring>

void VanticHelper::copyData(const std::vector<uint8_t>& data, uint8_t* buffer, uint32_t size)
{
    std::fill_n(buffer, size, uint8_t{0});
    if (data.size() > size)
        throw tarvo::access::AccessPortException("The specified buffer is too small to hold the data", TARVO_ERROR_BUFFER_TOO_SMALL);
    copyData(data, buffer);
}

void VanticHelper::copyOut(const std::vector<uint8_t>& result, uint8_t* buffer, uint32_t* length)
{
    if (result.size() > *length)
        throw tarvo::access::AccessPortException("The specified buffer is too small to hold the data",
                                                 TARVO_ERROR_BUFFER_TOO_SMALL);
    copyData(result, buffer);
    *length = static_cast<uint32_t>(result.size());
}

void VanticHelper::copyData(const std::vector<uint8_t>& data, uint8_t* buffer)
{
    std::copy(data.begin(), data.end(), buffer);
}

void VanticHelper::copyString(const std::string& text, char* buffer, uint32_t size)
{
    // Without this return, size - 1 would wrap to 4294967295 below.
    if (size == 0)
        return;
    std::memset(buffer, 0, size);
    // std::string::copy appends no NUL; the zeroed last byte serves. With size 4, "abcdef" becomes
    // "abc" and NUL.
    text.copy(buffer, std::min<std::size_t>(text.size(), size - 1));
}
