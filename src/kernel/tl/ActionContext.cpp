/*
 * Gives state table actions checked access to the optional parts of their context, so that an
 * absent one ends in an exception naming it instead of a null dereference.
 */
#include "kernel/tl/ActionContext.h"

#include <Poco/Exception.h>

namespace tarvo::kernel::tl {

ProtocolPacket& ActionContext::packet() const
{
    if (!protocolPacket_)
        throw Poco::NullPointerException("protocolPacket_");
    return *protocolPacket_;
}

ProtocolLayer& ActionContext::layer() const
{
    if (!protocolLayer_)
        throw Poco::NullPointerException("protocolLayer_");
    return *protocolLayer_;
}

knx::cemi::TelegramView& ActionContext::frame() const
{
    if (!frame_)
        throw Poco::NullPointerException("frame_");
    return *frame_;
}

} // namespace tarvo::kernel::tl
