#include "access/core/KnxPort.h"

#include "stack/core/KnxStack.h"

namespace tarvo::access {

namespace {

std::shared_ptr<stack::AbstractStack> createKnxStack(connector::QueueConnector& port)
{
    return std::make_shared<stack::KnxStack>(port);
}

} // namespace

KnxPort::KnxPort() : KnxPort(LocalDeviceManager::defaultCreators()) {}

KnxPort::KnxPort(LocalDeviceManager::Creators creators)
    : AccessPort(&createKnxStack), _localDeviceManager(*this, std::move(creators))
{
}

KnxPort::~KnxPort()
{
    stopWorkers();
}

LocalDeviceManager& KnxPort::getLocalDeviceManager()
{
    return _localDeviceManager;
}

const LocalDeviceManager& KnxPort::getLocalDeviceManager() const
{
    return _localDeviceManager;
}

std::shared_ptr<stack::KnxStack> KnxPort::getKnxStack()
{
    return std::dynamic_pointer_cast<stack::KnxStack>(getStack());
}

std::shared_ptr<const stack::KnxStack> KnxPort::getKnxStack() const
{
    return std::dynamic_pointer_cast<const stack::KnxStack>(getStack());
}

} // namespace tarvo::access
