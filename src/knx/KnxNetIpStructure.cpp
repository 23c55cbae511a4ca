/*
 * Keeps the leading length and type octets of a structure in step with its size and its own type.
 */
#include "knx/KnxNetIpStructure.h"

namespace tarvo {
namespace knx {

KnxNetIpStructure::KnxNetIpStructure(std::uint8_t type, bool checkType)
    : type_(type)
    , structureType_(type)
    , checkType_(checkType)
{
    addFormatter(&length_);
    addFormatter(&type_);
    // Counts only the two octets appended so far, so fields added later need another update.
    updateStructureLength();
}

KnxNetIpStructure::~KnxNetIpStructure() = default;

bool KnxNetIpStructure::isValid() const
{
    return length_.get() == size() && (!checkType_ || type_.get() == structureType_) && Formatter::isValid();
}

void KnxNetIpStructure::setDefaults()
{
    updateStructureLength();
    type_.set(structureType_);
}

} // namespace knx
} // namespace tarvo
