/*
 * Appends a raw octet tail to the CRI; setData() stores the octets first because the length octet
 * depends on their count.
 */
#include "knx/GenericCRI.h"

namespace tarvo {
namespace knx {

GenericCRI::GenericCRI() : AbstractCRI(0, false)
{
    addFormatter(&data_);
}

GenericCRI::~GenericCRI() = default;

void GenericCRI::setData(const std::vector<std::uint8_t>& data)
{
    data_.setBuffer(data);
    updateCriLength();
}

} // namespace knx
} // namespace tarvo
