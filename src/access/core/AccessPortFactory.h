#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvo::connector {
class Connector;
}

namespace tarvo::access {

/// Turns a port type label (what a port stores under "port.type") into a new, closed port,
/// and lists the labels it knows. Creators and listers are asked in registration order;
/// the built-in port kinds come first. Register further kinds at start-up only: the lists
/// take no lock.
class AccessPortFactory
{
public:
    /// A new port for a label it knows, null otherwise.
    using Creator = std::function<std::shared_ptr<connector::Connector>(const std::string& label)>;
    /// Appends the labels it knows.
    using Lister = std::function<void(std::vector<std::string>& labels)>;

    /// A factory with the built-in port kinds registered.
    AccessPortFactory();

    /// The process-wide factory, made on first use and never destroyed.
    static AccessPortFactory& instance();

    /// The first port a creator makes for the label; UnsupportedPortTypeException (4099)
    /// with the label as message when none knows it.
    std::shared_ptr<connector::Connector> create(const std::string& label) const;
    /// The labels of every lister, in registration order (duplicates kept).
    std::vector<std::string> getAccessPortTypes() const;

    void addCreator(Creator creator);
    void addLister(Lister lister);

private:
    std::vector<Creator> _creators;
    std::vector<Lister> _listers;
};

/// A new port of a built-in kind (labels compared exactly), null for any other label.
std::shared_ptr<connector::Connector> createBuiltinAccessPort(const std::string& label);
/// Appends the labels of the built-in kinds.
void listBuiltinAccessPortTypes(std::vector<std::string>& labels);

/// The port type's "port.type_description", or the label itself for a port without one.
std::string getAccessPortTypeDescription(const std::string& label);

} // namespace tarvo::access
