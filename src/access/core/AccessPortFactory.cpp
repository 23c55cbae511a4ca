/*
 * Maps port type labels to new ports through two ordered lists of callbacks: creators, which
 * answer null for a label they don't know, and listers, which append labels. The constructor
 * registers the built-in pair, so it is asked before anything added later. Both built-in functions
 * walk the same table, so each label they list can also be made.
 */
#include "access/core/AccessPortFactory.h"

#include "access/core/AccessPort.h"
#include "access/core/AccessPortException.h"
#include "access/core/MockPort.h"
#include "access/ip/routing/RoutingPort.h"
#include "access/ip/tunneling/TunnelingPort.h"
#include "access/usb/UsbPort.h"
#include "utility/Lasting.h"

#include <array>

namespace tarvo::access {

namespace {

/// One built-in port kind: its type label and how to make a port of it.
struct BuiltinPortKind
{
    // A reference, not a copy, so the string it names must outlive the table.
    const std::string& label;
    std::shared_ptr<connector::Connector> (*create)();
};

template <class Port>
std::shared_ptr<connector::Connector> makePort()
{
    return std::make_shared<Port>();
}

/// The built-in kinds, in the order their labels are tested and listed: routing, tunnelling,
/// USB, mock.
const std::array<BuiltinPortKind, 4>& builtinPortKinds()
{
    // Built on the first call rather than at program start, since the labels are static objects of
    // other source files whose initialisation order is not fixed. A new kind needs only a row here
    // and the larger array size.
    static const std::array<BuiltinPortKind, 4> kinds{{
        {RoutingPort::ConnectorTypeLabel, &makePort<RoutingPort>},
        {TunnelingPort::ConnectorTypeLabel, &makePort<TunnelingPort>},
        {UsbPort::ConnectorTypeLabel, &makePort<UsbPort>},
        {MockPort::ConnectorTypeLabel, &makePort<MockPort>},
    }};
    return kinds;
}

} // namespace

std::shared_ptr<connector::Connector> createBuiltinAccessPort(const std::string& label)
{
    for (const BuiltinPortKind& kind : builtinPortKinds())
        if (kind.label == label)
            return kind.create();
    // Null is not an error here: it tells AccessPortFactory::create to ask the next creator.
    return nullptr;
}

void listBuiltinAccessPortTypes(std::vector<std::string>& labels)
{
    for (const BuiltinPortKind& kind : builtinPortKinds())
        labels.push_back(kind.label);
}

AccessPortFactory::AccessPortFactory()
{
    addCreator(&createBuiltinAccessPort);
    addLister(&listBuiltinAccessPortTypes);
}

AccessPortFactory& AccessPortFactory::instance()
{
    // Kept until the process is gone, as every process-wide object of the library.
    static AccessPortFactory& factory = utility::lasting(std::make_unique<AccessPortFactory>());
    return factory;
}

std::shared_ptr<connector::Connector> AccessPortFactory::create(const std::string& label) const
{
    // The first non-null port wins, so a creator added later can't replace a built-in kind by
    // using its label.
    for (const Creator& creator : _creators)
        if (auto port = creator(label))
            return port;
    throw UnsupportedPortTypeException(label);
}

std::vector<std::string> AccessPortFactory::getAccessPortTypes() const
{
    std::vector<std::string> labels;
    for (const Lister& lister : _listers)
        lister(labels);
    return labels;
}

void AccessPortFactory::addCreator(Creator creator)
{
    _creators.push_back(std::move(creator));
}

void AccessPortFactory::addLister(Lister lister)
{
    _listers.push_back(std::move(lister));
}

std::string getAccessPortTypeDescription(const std::string& label)
{
    // Makes a whole port just to read one property and drops it on return. An unknown label
    // therefore throws from create and never reaches the fallback below.
    const auto port = AccessPortFactory::instance().create(label);
    return port->getProperty(AccessPort::PortTypeDescription, label).convert<std::string>();
}

} // namespace tarvo::access
