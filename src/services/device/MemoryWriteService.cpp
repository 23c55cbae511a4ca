/*
 * Carries out one memory write for the service S over the telegrams T, with the read service R for
 * the read-back. run fills the inputs and enters Service::run; runImpl hands over to
 * MemoryExchange, which calls back into setOutputProperties or readMemoryAndSetOutputProperties
 * when there is an answer or a read-back to store.
 */
#include "services/device/MemoryWriteService.h"

#include "services/device/MemoryExchange.h"
#include "services/device/MemoryWrite.h"
#include "services/device/UserMemoryRead.h"
#include "services/device/UserMemoryWrite.h"

namespace tarvo::services {

template <class S, class T, class R>
MemoryWriteService<S, T, R>::MemoryWriteService(std::shared_ptr<ServicePort> port) : DeviceService(std::move(port))
{
}

// VerifyPrincipleWritting is not set here and keeps its value; while it is off, verifyResponseData
// has no effect, because the write returns before comparing count and octets.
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

// Called before the answer's count is checked, so the outputs of a refused write show the refusing
// answer.
template <class S, class T, class R>
void MemoryWriteService<S, T, R>::setOutputProperties(const typename T::Response& response)
{
    MemoryExchange<T>::writeOutputs(typename ServiceViews<S>::Out(self()), response);
}

// Used only without verify mode. The size is narrowed to one octet for the read, which holds
// because validateWrite limits it to 63 or 15.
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

// The exchange gets S itself, not this base, since it needs the label and keys of S.
template <class S, class T, class R>
bool MemoryWriteService<S, T, R>::runImpl()
{
    return MemoryExchange<T>::write(self(), typename ServiceViews<S>::In(self()),
                                    typename ServiceViews<S>::Out(self()));
}

template class MemoryWriteService<MemoryWrite, MemoryTelegrams, MemoryRead>;
template class MemoryWriteService<UserMemoryWrite, UserMemoryTelegrams, UserMemoryRead>;

} // namespace tarvo::services
