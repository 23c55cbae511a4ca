/*
 * Holds the response payload in one exchangeable child formatter. The shared pointer keeps that
 * child alive while the base class works with its raw pointer, so both must change together.
 */
#include "knx/DeviceDescriptor_Response_Formatter.h"

#include "knx/GreedyFormatter.h"

#include <Poco/Exception.h>

namespace tarvo {
namespace knx {

DeviceDescriptor_Response_Formatter::DeviceDescriptor_Response_Formatter()
{
    setDescriptorFormatter(std::make_shared<GreedyFormatter>());
}

DeviceDescriptor_Response_Formatter::~DeviceDescriptor_Response_Formatter() = default;

void DeviceDescriptor_Response_Formatter::setDescriptorFormatter(const std::shared_ptr<AbstractFormatter>& formatter)
{
    // The old child is unregistered before the assignment below, which may destroy it and would
    // leave the base with a dangling pointer.
    if (descriptor_)
        removeFormatter(descriptor_.get());
    descriptor_ = formatter;
    if (descriptor_)
        addFormatter(descriptor_.get());
}

std::vector<std::uint8_t> DeviceDescriptor_Response_Formatter::getDescriptor() const
{
    if (!descriptor_)
        throw Poco::Exception("Formatter for descriptor not set");
    std::vector<std::uint8_t> bytes;
    descriptor_->write(bytes);
    return bytes;
}

} // namespace knx
} // namespace tarvo
