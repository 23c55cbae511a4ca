/*
 * Registers the start instance before the count; fields that a subclass registers follow these two
 * bytes.
 */
#include "knx/ObjectIndex_Read_TestInfo.h"

namespace tarvo {
namespace knx {

ObjectIndex_Read_TestInfo::ObjectIndex_Read_TestInfo()
{
    addFormatter(&startInstance_);
    addFormatter(&numberOfInstances_);
}

ObjectIndex_Read_TestInfo::~ObjectIndex_Read_TestInfo() = default;

} // namespace knx
} // namespace tarvo
