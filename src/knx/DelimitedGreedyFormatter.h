#pragma once

#include "knx/GreedyFormatter.h"

#include <cstdint>

namespace tarvo {
namespace knx {

/// A greedy field that takes at most N bytes, on reading and when set: an optional field
/// ahead of another greedy tail.
template <std::int32_t N>
class DelimitedGreedyFormatter : public GreedyFormatter
{
public:
    DelimitedGreedyFormatter() { setLimit(N); }

    void setDefaults() override { setLimit(N); }
};

} // namespace knx
} // namespace tarvo
