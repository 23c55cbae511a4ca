#pragma once

#include "services/DeviceService.h"
#include "services/ServiceView.h"
#include "services/device/MemoryExchange.h"

#include <Poco/Types.h>

#include <memory>

namespace tarvo::services {

class ServicePort;

/// What the memory and the user memory writes share: the write S (the class deriving from
/// this, with the keys of TARVO_MEMORY_WRITE_INPUT_KEYS, a response-data check and
/// TARVO_MEMORY_OUTPUT_KEYS, and its views in ServiceViews<S>) over the telegrams T
/// (MemoryTelegrams or UserMemoryTelegrams, see MemoryExchange), read back with the read R. Each
/// write instantiates its base in its own source (MemoryWrite.cpp, UserMemoryWrite.cpp).
template <class S, class T, class R>
class MemoryWriteService : public DeviceService
{
public:
    using DeviceService::run;
    void run(unsigned short individualAddress, Poco::UInt32 address, const ServiceBytes& data,
             bool deviceSupportsVerifyMode, bool verifyResponseData);

    /// The most octets one request carries at an available APDU length n (0 when n is too short).
    static unsigned int getPossibileMaxNumber(unsigned int n);

    /// The outputs from the answer of a device in verify mode.
    void setOutputProperties(const typename T::Response& response);
    /// The read-back of the written area: its outputs become these; its failures end the write.
    void readMemoryAndSetOutputProperties();

protected:
    MemoryWriteService() = default;
    explicit MemoryWriteService(std::shared_ptr<ServicePort> port);

    /// The area (address and size) within the space, 1 to getPossibileMaxNumber octets.
    void validateInputsImpl() override;
    bool runImpl() override;

private:
    S& self() { return static_cast<S&>(*this); }
};

template <class S, class T, class R>
MemoryWriteService<S, T, R>::MemoryWriteService(std::shared_ptr<ServicePort> port) : DeviceService(std::move(port))
{
}

template <class S, class T, class R>
void MemoryWriteService<S, T, R>::run(unsigned short individualAddress, Poco::UInt32 address,
                                      const ServiceBytes& data, bool deviceSupportsVerifyMode,
                                      bool verifyResponseData)
{
    typename ServiceViews<S>::In in(self());
    in.setIndividualAddress(individualAddress);
    in.setAddress(address);
    in.setData(data);
    in.setDeviceSupportsVerifyMode(deviceSupportsVerifyMode);
    in.setVerifyResponseData(verifyResponseData);
    Service::run();
}

template <class S, class T, class R>
unsigned int MemoryWriteService<S, T, R>::getPossibileMaxNumber(unsigned int n)
{
    return T::Space.writeLimit(n);
}

template <class S, class T, class R>
void MemoryWriteService<S, T, R>::setOutputProperties(const typename T::Response& response)
{
    MemoryExchange<T>::writeOutputs(typename ServiceViews<S>::Out(self()), response);
}

template <class S, class T, class R>
void MemoryWriteService<S, T, R>::readMemoryAndSetOutputProperties()
{
    MemoryExchange<T>::template readBack<R>(self(), typename ServiceViews<S>::In(self()),
                                            typename ServiceViews<S>::Out(self()));
}

template <class S, class T, class R>
void MemoryWriteService<S, T, R>::validateInputsImpl()
{
    DeviceService::validateInputsImpl();
    MemoryExchange<T>::validateWrite(self(), typename ServiceViews<S>::In(self()));
}

template <class S, class T, class R>
bool MemoryWriteService<S, T, R>::runImpl()
{
    return MemoryExchange<T>::write(self(), typename ServiceViews<S>::In(self()),
                                    typename ServiceViews<S>::Out(self()));
}

} // namespace tarvo::services
