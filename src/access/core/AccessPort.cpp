/*
 * Joins a queue connector to a layer chain: a received packet passes the connector's queues and
 * signals and then enters the chain. The chain is either handed in or built by a factory that gets
 * the port itself, and a null chain fails construction in both cases, so later code uses it
 * unchecked. Construction and reset set the same port properties.
 */
#include "access/core/AccessPort.h"

#include "stack/core/AbstractStack.h"
#include "utility/Lasting.h"
#include "utility/PropertyMeta.h"

namespace tarvo::access {

const std::string& AccessPort::ConnectorTypeLabel = utility::lastingText("AccessPort");
const std::string& AccessPort::PortId = utility::lastingText("port.id");
const std::string& AccessPort::PortTypeDescription = utility::lastingText("port.type_description");

AccessPort::AccessPort(std::shared_ptr<stack::AbstractStack> stack) : _stack(std::move(stack))
{
    poco_check_ptr(_stack);
    initAccessPortProperties();
}

// Delegates to the factory constructor, because the default chain needs a reference to this port.
AccessPort::AccessPort()
    : AccessPort([](connector::QueueConnector& port) { return std::make_shared<stack::AbstractStack>(port); })
{
}

AccessPort::AccessPort(const StackFactory& createStack)
{
    // Built here, not in the initialiser list: the chain binds to the finished queue connector.
    _stack = createStack(*this);
    poco_check_ptr(_stack);
    initAccessPortProperties();
}

AccessPort::~AccessPort()
{
    // Must happen here, while the chain still exists: members are destroyed after this body and
    // before the base destructor, so a worker left running until then could call into a destroyed
    // chain.
    stopWorkers();
}

std::shared_ptr<stack::AbstractStack> AccessPort::getStack()
{
    return _stack;
}

std::shared_ptr<const stack::AbstractStack> AccessPort::getStack() const
{
    return _stack;
}

unsigned int AccessPort::getPortId() const
{
    return getProperty(PortId, 0).convert<unsigned int>();
}

void AccessPort::routeRx(std::shared_ptr<connector::Packet> packet)
{
    if (!packet)
        return;
    // The connector gets a copy of the pointer and the chain the moved original. In the opposite
    // order the connector would be given null.
    QueueConnector::routeRx(packet);
    _stack->onReceived(std::move(packet));
}

bool AccessPort::isEnumerable() const
{
    return false;
}

bool AccessPort::isSideEffectFreeEnumerable() const
{
    return false;
}

unsigned long AccessPort::getTypicalEnumerationTime() const
{
    return 0;
}

void AccessPort::resetPropertiesImpl()
{
    // The base resets first, so that the port's own values, such as PortType, are set last and
    // stay.
    QueueConnector::resetPropertiesImpl();
    initAccessPortProperties();
}

void AccessPort::initAccessPortProperties()
{
    setProperty(PortId, Poco::Int32(0));
    utility::PropertyMeta::setDescription(*this, PortId, "Port Id");
    utility::PropertyMeta::setReadOnly(*this, PortId, true);
    setProperty(PortType, ConnectorTypeLabel);
    setProperty(PortTypeDescription, std::string());
    utility::PropertyMeta::setDescription(*this, PortTypeDescription, "Port Type");
    utility::PropertyMeta::setReadOnly(*this, PortTypeDescription, true);
}

} // namespace tarvo::access
