#pragma once

#include <Poco/Dynamic/Var.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarvo::services {

/// The value type of a byte-vector key ("input.Data", "output.Data").
using ServiceBytes = std::vector<unsigned char>;

/// How a key of value type T is read back: a number or bool converts whatever the key holds to T
/// (with the value library's range check), a byte vector or another list is extracted as it is
/// (another value type fails with Poco::BadCastException, an empty value with
/// Poco::InvalidAccessException).
template <class T>
struct ServiceKeyValue
{
    static T read(const Poco::Dynamic::Var& value) { return value.convert<T>(); }
};

template <class E>
struct ServiceKeyValue<std::vector<E>>
{
    static std::vector<E> read(const Poco::Dynamic::Var& value) { return value.extract<std::vector<E>>(); }
};

/// How a view's setter takes a value of key type T: a number or bool by value, a list by
/// reference to const.
template <class T>
using ServiceKeyArgument = std::conditional_t<std::is_scalar_v<T>, T, const T&>;

/// A typed view over the keys of service S: it holds only the reference (so it must not outlive
/// the service), and every access goes through the service's property collection, one lock
/// each. The named accessors of a service's views come from its key list (services/ServiceKeys.h).
template <class S>
class ServiceView
{
public:
    explicit ServiceView(S& service) : _service(service) {}

protected:
    template <class T>
    void write(const std::string& key, T value)
    {
        _service.setProperty(key, Poco::Dynamic::Var(std::move(value)));
    }

    template <class T>
    T read(const std::string& key) const
    {
        return ServiceKeyValue<T>::read(_service.getProperty(key));
    }

    S& service() const { return _service; }

private:
    S& _service;
};

/// The input view of a device service S: its keys and the target's individual address.
template <class S>
class DeviceServiceInputView : public ServiceView<S>
{
public:
    using ServiceView<S>::ServiceView;

    void setIndividualAddress(unsigned short address) { this->service().setIndividualAddress(address); }
    unsigned short getIndividualAddress() const { return this->service().getIndividualAddress(); }
};

/// The views of service S, for code written once for several services: In and Out, the
/// classes S_In and S_Out. The views made from a key list name themselves here
/// (TARVO_SERVICE_VIEWS in services/ServiceKeys.h).
template <class S>
struct ServiceViews;

} // namespace tarvo::services
