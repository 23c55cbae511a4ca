#pragma once

#include "connector/Connector.h"
#include "connector/ConnectorNotificationHandler.h"

#include <memory>

namespace tarvo::test {

/// A connector with a synchronous notification handler, as the USB transport installs: it emits
/// on the routing thread, so that each notification has been delivered when routing returns.
class SyncConnector : public connector::Connector
{
public:
    SyncConnector() { setNotificationHandler(std::make_unique<connector::ConnectorNotificationHandler>(*this)); }
};

} // namespace tarvo::test
