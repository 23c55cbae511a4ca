/*
 * Passes each way of making a body on to the base frame, without looking at the structures inside.
 */
#include "frame/knxnetip/StructuredBody.h"

namespace tarvo::frame::knxnetip {

StructuredBody::StructuredBody() = default;

StructuredBody::StructuredBody(std::size_t size)
    : AbstractProtocolFrame(size)
{
}

StructuredBody::StructuredBody(std::uint8_t* data, std::size_t length, Buffer::Mode mode)
    : AbstractProtocolFrame(data, length, mode)
{
}

// The cast selects the base constructor that takes a buffer, not the frame's own copy constructor.
StructuredBody::StructuredBody(const AbstractProtocolFrame& other)
    : AbstractProtocolFrame(static_cast<const Buffer&>(other))
{
}

StructuredBody::~StructuredBody() = default;

} // namespace tarvo::frame::knxnetip
