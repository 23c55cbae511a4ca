#pragma once

namespace tarvo::connector {

class Connector;

/// Holds one count of a connector's semaphore for a scope: Connector::waitSem() without a
/// time-out in the constructor, Connector::setSem() in the destructor, whose failure is
/// dropped, so the count goes back however the scope ends.
class ScopedConnectorSemaphore
{
public:
    explicit ScopedConnectorSemaphore(Connector& connector);
    ~ScopedConnectorSemaphore();

    ScopedConnectorSemaphore(const ScopedConnectorSemaphore&) = delete;
    ScopedConnectorSemaphore& operator=(const ScopedConnectorSemaphore&) = delete;

private:
    Connector& _connector;
};

} // namespace tarvo::connector
