#pragma once

#include "services/Service.h"

#include <Poco/Dynamic/Var.h>

#include <string>

namespace tarvo::services {

/// The common part of the typed views of a service's keys (the classes ending in _In and _Out):
/// a reference to the service and the three ways its keys are read and written. A view owns
/// nothing; the service must outlive it.
class ServiceView
{
public:
    explicit ServiceView(Service& service) : _service(service) {}

protected:
    /// Stores the value as a dynamic value of exactly type T.
    template <typename T>
    void put(const std::string& key, const T& value) const
    {
        _service.setProperty(key, Poco::Dynamic::Var(value));
    }

    /// The stored value converted to T (flags and numbers); a value that does not convert fails
    /// with the dynamic value's own error.
    template <typename T>
    T converted(const std::string& key) const
    {
        return _service.getProperty(key).template convert<T>();
    }

    /// The stored value, which must be of type T (lists and byte strings);
    /// Poco::BadCastException otherwise.
    template <typename T>
    T stored(const std::string& key) const
    {
        return _service.getProperty(key).template extract<T>();
    }

    Service& service() const { return _service; }

private:
    Service& _service;
};

} // namespace tarvo::services
