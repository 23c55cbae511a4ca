/*
 * Makes one short-lived port for each label the factory lists and asks it about enumeration.
 */
#include "access/core/EnumerableAccessPorts.h"

#include "access/core/AccessPort.h"
#include "access/core/AccessPortFactory.h"

namespace tarvo::access {

std::map<std::string, bool> EnumerableAccessPorts::getEnumerableAccessPortTypes()
{
    std::map<std::string, bool> types;
    const AccessPortFactory& factory = AccessPortFactory::instance();
    for (const std::string& label : factory.getAccessPortTypes())
    {
        // A creator may return a connector that is no AccessPort; the cast then gives null and the
        // label is left out.
        const auto port = std::dynamic_pointer_cast<AccessPort>(factory.create(label));
        if (port && port->isEnumerable())
            types.emplace(label, port->isSideEffectFreeEnumerable());
    }
    return types;
}

} // namespace tarvo::access
