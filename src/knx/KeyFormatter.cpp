/*
 * Places the leading byte before the key, five bytes in all on the wire.
 */
#include "knx/KeyFormatter.h"

namespace tarvo {
namespace knx {

KeyFormatter::KeyFormatter()
{
    addFormatter(&lead_);
    addFormatter(&key_);
}

KeyFormatter::~KeyFormatter() = default;

} // namespace knx
} // namespace tarvo
