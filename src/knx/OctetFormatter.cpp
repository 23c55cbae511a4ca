#include "knx/OctetFormatter.h"

#include "knx/Buffer.h"

namespace tarvo {
namespace knx {

OctetFormatter::~OctetFormatter() = default;

std::uint64_t OctetFormatter::size() const
{
    return 1;
}

bool OctetFormatter::isValid() const
{
    return true;
}

void OctetFormatter::setDefaults()
{
    set(defaultOctet_);
}

std::uint64_t OctetFormatter::readImpl(const Buffer& buffer)
{
    set(buffer.readByte(0));
    return size();
}

std::uint64_t OctetFormatter::writeImpl(Buffer& buffer)
{
    buffer.writeByte(0, get());
    return size();
}

} // namespace knx
} // namespace tarvo
