#include "support/WireVectors.h"

#include <gtest/gtest.h>

namespace tarvo::test {

const WireVector& wireVector(const std::vector<WireVector>& table, const std::string& name)
{
    for (const auto& vector : table)
        if (vector.name == name)
            return vector;
    ADD_FAILURE() << "no wire vector named \"" << name << "\"";
    static const WireVector none{};
    return none;
}

} // namespace tarvo::test
