#pragma once

#include <map>
#include <string>

namespace tarvo::access {

/// The port types of the process-wide factory whose interfaces can be enumerated.
class EnumerableAccessPorts
{
public:
    EnumerableAccessPorts() = delete;

    /// Label to whether enumerating that port type has no side effects; each listed type is
    /// created once to ask it. UnsupportedPortTypeException (4099) for a listed label that
    /// no creator knows.
    static std::map<std::string, bool> getEnumerableAccessPortTypes();
};

} // namespace tarvo::access
