/*
 * Registers this head in the base constructor, which runs first, so fields of subclasses come
 * after it.
 */
#include "knx/ObjectPropertyFormatter.h"

namespace tarvo {
namespace knx {

ObjectPropertyFormatter::ObjectPropertyFormatter()
{
    addFormatter(&objectIndex_);
    addFormatter(&propertyId_);
}

ObjectPropertyFormatter::~ObjectPropertyFormatter() = default;

} // namespace knx
} // namespace tarvo
