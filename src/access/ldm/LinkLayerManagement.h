#pragma once

namespace tarvo::connector {
class Connector;
}

namespace tarvo::access {

/// Waits for the interface's local confirmation of a telegram the port sent. Neither wait
/// looks at the confirm flag: a negative confirmation ends the wait like a positive one.
/// Other telegrams that arrive first are taken from the connector's receive queue and lost.
class LinkLayerManagement
{
public:
    LinkLayerManagement() = delete;

    /// Returns once a cEMI L_Data.con arrived; Poco::TimeoutException otherwise.
    static void wait_L_Data_Con(connector::Connector& connector, unsigned long timeout);
    /// Returns once a cEMI L_Raw.con arrived; Poco::TimeoutException otherwise.
    static void wait_L_Raw_Con(connector::Connector& connector, unsigned long timeout);
};

} // namespace tarvo::access
