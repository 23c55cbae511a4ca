#pragma once

#include "services/DeviceService.h"

#include <Poco/Types.h>

#include <memory>

namespace tarvo::services {

class ServicePort;

/// What the memory and the user memory reads share: the read S (the class deriving from this,
/// with the keys TARVO_MEMORY_READ_KEYS and its views in ServiceViews<S>) over the telegrams T
/// (MemoryTelegrams or UserMemoryTelegrams, see MemoryExchange). The two reads are made in
/// MemoryReadService.cpp.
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

} // namespace tarvo::services
