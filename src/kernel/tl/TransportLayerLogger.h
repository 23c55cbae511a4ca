#pragma once

namespace Poco {
class Logger;
}

namespace tarvo::kernel::tl {

/// "knx.kernel.TransportLayer", on which the transport layer and its connection records log.
Poco::Logger& transportLayerLogger();

} // namespace tarvo::kernel::tl
