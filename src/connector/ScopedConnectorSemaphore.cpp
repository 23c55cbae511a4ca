#include "connector/ScopedConnectorSemaphore.h"

#include "connector/Connector.h"

namespace tarvo::connector {

ScopedConnectorSemaphore::ScopedConnectorSemaphore(Connector& connector)
    : _connector(connector)
{
    _connector.waitSem();
}

ScopedConnectorSemaphore::~ScopedConnectorSemaphore()
{
    try
    {
        _connector.setSem();
    }
    catch (...)
    {
        // Only a count already at its maximum refuses one more; it needs none.
    }
}

} // namespace tarvo::connector
