#pragma once

#include "services/DeviceService.h"
#include "services/ServiceView.h"
#include "services/device/MemoryExchange.h"

#include <Poco/Types.h>

#include <memory>

namespace tarvo::services {

class ServicePort;

/// What the memory and the user memory reads share: the read S (the class deriving from this,
/// with the keys TARVO_MEMORY_READ_KEYS and its views in ServiceViews<S>) over the telegrams T
/// (MemoryTelegrams or UserMemoryTelegrams, see MemoryExchange). Each read instantiates its
/// base in its own source (MemoryRead.cpp, UserMemoryRead.cpp).
template <class S, class T>
class MemoryReadService : public DeviceService
{
public:
    using DeviceService::run;
    void run(unsigned short individualAddress, Poco::UInt32 address, Poco::UInt8 number);

    /// The most octets one request asks for at an available APDU length n (0 when n is too short).
    static unsigned int getPossibileMaxNumber(unsigned int n);

protected:
    MemoryReadService() = default;
    explicit MemoryReadService(std::shared_ptr<ServicePort> port);

    /// The area (address and count) within the space, 1 to getPossibileMaxNumber octets.
    void validateInputsImpl() override;
    bool runImpl() override;

private:
    S& self() { return static_cast<S&>(*this); }
};

template <class S, class T>
MemoryReadService<S, T>::MemoryReadService(std::shared_ptr<ServicePort> port) : DeviceService(std::move(port))
{
}

template <class S, class T>
void MemoryReadService<S, T>::run(unsigned short individualAddress, Poco::UInt32 address, Poco::UInt8 number)
{
    typename ServiceViews<S>::In in(self());
    in.setIndividualAddress(individualAddress);
    in.setAddress(address);
    in.setNumber(number);
    Service::run();
}

template <class S, class T>
unsigned int MemoryReadService<S, T>::getPossibileMaxNumber(unsigned int n)
{
    return T::Space.readLimit(n);
}

template <class S, class T>
void MemoryReadService<S, T>::validateInputsImpl()
{
    DeviceService::validateInputsImpl();
    MemoryExchange<T>::validateRead(self(), typename ServiceViews<S>::In(self()));
}

template <class S, class T>
bool MemoryReadService<S, T>::runImpl()
{
    return MemoryExchange<T>::read(self(), typename ServiceViews<S>::In(self()), typename ServiceViews<S>::Out(self()));
}

} // namespace tarvo::services
