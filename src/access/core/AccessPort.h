#pragma once

#include "connector/QueueConnector.h"

#include <functional>
#include <memory>
#include <string>

namespace tarvo::stack {
class AbstractStack;
}

namespace tarvo::access {

/// The base of every interface port: a queue connector with its own layer chain. Whatever
/// the port receives goes to the port's queues and signals first and then up the chain.
class AccessPort : public connector::QueueConnector
{
public:
    static const std::string& ConnectorTypeLabel;
    static const std::string& PortId;
    static const std::string& PortTypeDescription;

    /// The port keeps the given chain for its whole life.
    explicit AccessPort(std::shared_ptr<stack::AbstractStack> stack);
    /// A chain without layers bound to this port.
    AccessPort();
    ~AccessPort() override;

    std::shared_ptr<stack::AbstractStack> getStack();
    std::shared_ptr<const stack::AbstractStack> getStack() const;

    /// "port.id" as an unsigned value (0 when absent); a value that does not convert fails
    /// with the value library's conversion error.
    unsigned int getPortId() const;

    /// The port's queues and signals, then the layer chain.
    void routeRx(std::shared_ptr<connector::Packet> packet) override;

    virtual bool isEnumerable() const;
    virtual bool isSideEffectFreeEnumerable() const;
    virtual unsigned long getTypicalEnumerationTime() const;

protected:
    using StackFactory = std::function<std::shared_ptr<stack::AbstractStack>(connector::QueueConnector& port)>;

    /// For subclasses whose chain binds to the port itself: the factory runs once the queue
    /// connector is fully built, so the chain never sees a port under construction.
    explicit AccessPort(const StackFactory& createStack);

    void resetPropertiesImpl() override;

private:
    void initAccessPortProperties();

    // Set once by the constructor, never replaced.
    std::shared_ptr<stack::AbstractStack> _stack;
};

} // namespace tarvo::access
