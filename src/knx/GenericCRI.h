#pragma once

#include "knx/AbstractCRI.h"
#include "knx/GreedyFormatter.h"

#include <vector>

namespace tarvo {
namespace knx {

/// A CRI of any connection type whose data are raw octets; valid when its length octet
/// matches its size.
class GenericCRI : public AbstractCRI
{
public:
    GenericCRI();
    ~GenericCRI() override;

    /// Stores the octets and brings the length octet up to date.
    void setData(const std::vector<std::uint8_t>& data);
    const std::vector<std::uint8_t>& getData() const { return data_.getBuffer(); }

private:
    GreedyFormatter data_;
};

} // namespace knx
} // namespace tarvo
