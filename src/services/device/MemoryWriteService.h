#pragma once

#include "services/DeviceService.h"
#include "services/ServiceView.h"

#include <Poco/Types.h>

#include <memory>

namespace tarvo::services {

class ServicePort;

/// What the memory and the user memory writes share: the write S (the class deriving from
/// this, with the keys of TARVO_MEMORY_WRITE_INPUT_KEYS, a response-data check and
/// TARVO_MEMORY_OUTPUT_KEYS, and its views in ServiceViews<S>) over the telegrams T
/// (MemoryTelegrams or UserMemoryTelegrams, see MemoryExchange), read back with the read R. The
/// two writes are made in MemoryWriteService.cpp.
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

} // namespace tarvo::services
