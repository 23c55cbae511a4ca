#include "support/WireVectors.h"

namespace tarvo::test {

// Every field a model reads is stated, so that no default decides a comparison.
const std::vector<WireVector>& knxNetIpWireVectors()
{
    static const std::vector<WireVector> table = {};
    return table;
}

} // namespace tarvo::test
