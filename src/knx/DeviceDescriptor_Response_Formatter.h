#pragma once

#include "knx/Formatter.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tarvo {
namespace knx {

/// Device descriptor response: the descriptor, read by a replaceable formatter (by default
/// a greedy one that takes every byte after the APCI).
class DeviceDescriptor_Response_Formatter : public Formatter
{
public:
    DeviceDescriptor_Response_Formatter();
    ~DeviceDescriptor_Response_Formatter() override;

    /// Replaces the descriptor formatter; a null formatter leaves the payload empty.
    void setDescriptorFormatter(const std::shared_ptr<AbstractFormatter>& formatter);
    /// The descriptor as its formatter writes it. Throws Poco::Exception
    /// "Formatter for descriptor not set" when there is none.
    std::vector<std::uint8_t> getDescriptor() const;

private:
    std::shared_ptr<AbstractFormatter> descriptor_;
};

} // namespace knx
} // namespace tarvo
