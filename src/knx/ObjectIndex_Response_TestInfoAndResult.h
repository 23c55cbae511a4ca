#pragma once

#include "knx/GreedyFormatter.h"
#include "knx/ObjectIndex_Read_TestInfo.h"

#include <vector>

namespace tarvo {
namespace knx {

/// The read's test info followed by the object indexes found.
class ObjectIndex_Response_TestInfoAndResult : public ObjectIndex_Read_TestInfo
{
public:
    ObjectIndex_Response_TestInfoAndResult() { addFormatter(&objectIndexes_); }

    void setObjectIndexes(const std::vector<std::uint8_t>& indexes) { objectIndexes_.setBuffer(indexes); }
    const std::vector<std::uint8_t>& getObjectIndexes() const { return objectIndexes_.getBuffer(); }

private:
    GreedyFormatter objectIndexes_;
};

} // namespace knx
} // namespace tarvo
