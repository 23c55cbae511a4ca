/*
 * Simulates an interface by answering the port's queries with constants and passing sent packets
 * straight to the sent-packet route. Both constructors set the same type properties, and the
 * destructor ends the threads before the object goes away.
 */
#include "access/core/MockPort.h"

#include "utility/Lasting.h"

#include <chrono>
#include <thread>

namespace tarvo::access {

const std::string& MockPort::ConnectorTypeLabel = utility::lastingText("mock");

MockPort::MockPort()
{
    initMockPortProperties();
}

MockPort::MockPort(LocalDeviceManager::Creators creators) : KnxPort(std::move(creators))
{
    initMockPortProperties();
}

void MockPort::initMockPortProperties()
{
    setProperty(PortType, ConnectorTypeLabel);
    setProperty(PortTypeDescription, std::string("Mock Port"));
}

MockPort::~MockPort()
{
    // Stopped here and not left to a base destructor: after this body, virtual calls from a thread
    // still running would no longer reach the overrides of this class.
    stopReinitialization();
    stopWorkers();
}

void MockPort::txImpl(std::shared_ptr<connector::Packet> packet)
{
    routeTx(std::move(packet));
}

void MockPort::rxImpl()
{
    // sleep_for resumes after a signal until the whole period has passed.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

unsigned int MockPort::getMaxApduLengthImpl()
{
    return 254;
}

unsigned int MockPort::readSupportedProtocolsImpl()
{
    // The bit of Protocol::cEMI, the same value readProtocolImpl reports.
    return 4;
}

void MockPort::writeProtocolImpl(unsigned int) {}

unsigned int MockPort::readProtocolImpl()
{
    return 4;
}

unsigned int MockPort::readSupportedLayersImpl()
{
    return 1;
}

unsigned int MockPort::writeLayerImpl(unsigned int layer)
{
    // Confirms whatever layer was asked for, but stores nothing: readLayerImpl still answers 1.
    return layer;
}

unsigned int MockPort::readLayerImpl()
{
    return 1;
}

unsigned int MockPort::readMediaTypesImpl()
{
    return 2;
}

} // namespace tarvo::access
