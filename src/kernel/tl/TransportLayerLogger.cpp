/*
 * Looks the transport layer's logger up once and hands out that same reference afterwards.
 */
#include "kernel/tl/TransportLayerLogger.h"

#include <Poco/Logger.h>

namespace tarvo::kernel::tl {

Poco::Logger& transportLayerLogger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.kernel.TransportLayer");
    return instance;
}

} // namespace tarvo::kernel::tl
