#pragma once

#include "utility/PropertyCollection.h"

#include <string>
#include <vector>

namespace tarvo {
namespace test {

/// The keys of a collection that begin with prefix (all keys for an empty one), in the
/// collection's order: sorted.
inline std::vector<std::string> keysOf(const utility::PropertyCollection& collection, const std::string& prefix = "")
{
    std::vector<std::string> keys;
    collection.keys(prefix, keys);
    return keys;
}

} // namespace test
} // namespace tarvo
