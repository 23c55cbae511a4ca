/*
 * Places length and address between the message code and the payload, and takes the length from
 * the payload when there is one.
 */
#include "knx/cemi/PC_Value.h"

namespace tarvo {
namespace knx {
namespace cemi {

PC_Value::PC_Value()
{
    addFormatter(&dataLength_);
    addFormatter(&address_);
}

PC_Value::~PC_Value() = default;

void PC_Value::prepareWrite()
{
    BaseTelegramFormatter::prepareWrite();
    if (!getData().empty())
        dataLength_.set(static_cast<std::uint8_t>(getData().size() & 0xFFu));
}

} // namespace cemi
} // namespace knx
} // namespace tarvo
