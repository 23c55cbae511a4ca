/*
 * Keeps the non-template helpers out of the header: the float byte swap, compiled to nothing on
 * big-endian hosts, and the overrun exception.
 */
#include "knx/ByteStream.h"

#include <Poco/Exception.h>

namespace tarvo {
namespace knx {

void flipBytes(ByteStreamUnion<float>& data)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::reverse(std::begin(data.bytes), std::end(data.bytes));
#else
    (void)data;
#endif
}

namespace detail {

void throwBufferOverrun()
{
    throw Poco::Exception("Buffer Overrun", 0);
}

} // namespace detail

} // namespace knx
} // namespace tarvo
