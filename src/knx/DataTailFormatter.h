#pragma once

#include "knx/GreedyFormatter.h"

#include <cstdint>
#include <vector>

namespace tarvo {
namespace knx {

/// A payload layout B followed by a data tail that takes every remaining byte: the write
/// and response forms of the memory, property and function-property services.
template <class B>
class DataTailFormatter : public B
{
public:
    DataTailFormatter() { this->addFormatter(&data_); }

    void setData(const std::vector<std::uint8_t>& data) { data_.setBuffer(data); }
    const std::vector<std::uint8_t>& getData() const { return data_.getBuffer(); }

private:
    GreedyFormatter data_;
};

} // namespace knx
} // namespace tarvo
