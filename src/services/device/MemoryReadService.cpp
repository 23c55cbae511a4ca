/*
 * Carries out one memory read for the service S over the telegrams T. run fills the inputs and
 * enters Service::run, while validateInputsImpl and runImpl hand the service and its views to
 * MemoryExchange, which does the checking, the request and the outputs.
 */
#include "services/device/MemoryReadService.h"

#include "services/device/MemoryExchange.h"
#include "services/device/MemoryRead.h"
#include "services/device/UserMemoryRead.h"

namespace tarvo::services {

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

// An n of 15 gives 12 octets with MemoryTelegrams (15 - 3) and 11 with UserMemoryTelegrams (15 -
// 4).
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

template class MemoryReadService<MemoryRead, MemoryTelegrams>;
template class MemoryReadService<UserMemoryRead, UserMemoryTelegrams>;

} // namespace tarvo::services
