/*
 * Runs the memory services against a device: plain, user and extended memory, and memory blocks. A
 * public method picks the service type and passes its arguments on; operate receives the call's
 * pointers with their names, then a lambda that runs the service and copies the result out. The
 * writes to the three areas share two templates, while the block methods call operate themselves
 * because they first set whether the extended services are used. In the lambdas here results are
 * copied after run has returned, so a run that throws leaves the caller's buffers as they were.
 */
#include "VanticServicePort.h"

#include "services/device/ExtendedMemoryRead.h"
#include "services/device/ExtendedMemoryWrite.h"
#include "services/device/MemoryBlockRead.h"
#include "services/device/MemoryBlockWrite.h"
#include "services/device/MemoryRead.h"
#include "services/device/MemoryWrite.h"
#include "services/device/UserMemoryRead.h"
#include "services/device/UserMemoryWrite.h"

#include <cstdint>

using namespace tarvo::services;

namespace {

/// The facade's fixed choice for the memory, user memory and memory block writes: it assumes no
/// device answers a write in verify mode, so each write is read back.
constexpr bool AssumeVerifyModeSupported = false;

} // namespace

// The flags go behind the data unchanged, so one body serves run signatures of different length:
// MemoryWrite gets two flags, ExtendedMemoryWrite none. The lambda captures the parameters by
// reference, so operate has to be done with it before this method returns.
template <class S, class... Flags>
int VanticServicePort::memoryAreaWrite(uint16_t address, uint32_t memoryAddress, const uint8_t* data,
                                       uint32_t length, Flags... flags)
{
    return operate<S>({dataArgument(data, length)},
                      [&](S& service) { service.run(address, memoryAddress, bytesOf(data, length), flags...); });
}

// Out reads its result from the service object that has just run, so it is built after run. The
// two callers differ in verifyResponseData: plain memory passes false, user memory true.
template <class S, class Out>
int VanticServicePort::memoryAreaWriteReadBack(uint16_t address, uint32_t memoryAddress, const uint8_t* data,
                                               uint32_t length, bool verifyResponseData, uint8_t* readBack,
                                               uint32_t* readBackLength)
{
    return operate<S>(
        {dataArgument(data, length), {readBack, "read-back"}, {readBackLength, "read-back length"}},
        [&](S& service) {
            // Both closing arguments are bool: first the verify-mode assumption, then whether the
            // response is compared. A swap would be easy to miss.
            service.run(address, memoryAddress, bytesOf(data, length), AssumeVerifyModeSupported, verifyResponseData);
            copyOut(Out(service).getData(), readBack, readBackLength);
        });
}

int VanticServicePort::memoryRead(uint16_t address, uint16_t memoryAddress, uint8_t count, uint8_t* data,
                                  uint32_t* length)
{
    // The 16-bit address is widened to 32 bits, so this read starts at 0xFFFF at the highest, and
    // the one-octet count asks for at most 255.
    return valueRead<MemoryRead, MemoryRead_Out>(data, length, address, Poco::UInt32{memoryAddress}, count);
}

int VanticServicePort::memoryWrite(uint16_t address, uint16_t memoryAddress, const uint8_t* data, uint32_t length)
{
    return memoryAreaWrite<MemoryWrite>(address, memoryAddress, data, length, AssumeVerifyModeSupported, true);
}

int VanticServicePort::memoryWriteWithoutVerify(uint16_t address, uint16_t memoryAddress, const uint8_t* data,
                                                uint32_t length, uint8_t* readBack, uint32_t* readBackLength)
{
    return memoryAreaWriteReadBack<MemoryWrite, MemoryWrite_Out>(address, memoryAddress, data, length, false,
                                                                 readBack, readBackLength);
}

int VanticServicePort::userMemoryRead(uint16_t address, uint32_t memoryAddress, uint8_t count, uint8_t* data,
                                      uint32_t* length)
{
    return valueRead<UserMemoryRead, UserMemoryRead_Out>(data, length, address, memoryAddress, count);
}

int VanticServicePort::userMemoryWrite(uint16_t address, uint32_t memoryAddress, const uint8_t* data,
                                       uint32_t length)
{
    return memoryAreaWrite<UserMemoryWrite>(address, memoryAddress, data, length, AssumeVerifyModeSupported, true);
}

int VanticServicePort::userMemoryWriteWithoutVerify(uint16_t address, uint32_t memoryAddress, const uint8_t* data,
                                                    uint32_t length, uint8_t* readBack, uint32_t* readBackLength)
{
    // Compared all the same: the bytes handed back are those written.
    return memoryAreaWriteReadBack<UserMemoryWrite, UserMemoryWrite_Out>(address, memoryAddress, data, length, true,
                                                                         readBack, readBackLength);
}

int VanticServicePort::extendedMemoryRead(uint16_t address, uint32_t memoryAddress, uint8_t count, uint8_t* data,
                                          uint32_t* length)
{
    return valueRead<ExtendedMemoryRead, ExtendedMemoryRead_Out>(data, length, address, memoryAddress, count);
}

int VanticServicePort::extendedMemoryWrite(uint16_t address, uint32_t memoryAddress, const uint8_t* data,
                                           uint32_t length)
{
    // The flag pack is empty here, so run gets three arguments and the verify-mode choice plays no
    // part.
    return memoryAreaWrite<ExtendedMemoryWrite>(address, memoryAddress, data, length);
}

// memoryAddress goes in and out: its value is the start of the read, and after a successful run it
// holds the address the service reports.
int VanticServicePort::memoryBlockRead(uint16_t address, uint32_t* memoryAddress, uint8_t count, uint8_t* data,
                                       uint32_t* length)
{
    return operate<MemoryBlockRead>(
        {{memoryAddress, "memory address"}, {data, "data"}, {length, "length"}}, [&](MemoryBlockRead& service) {
            // Has to come before run, which works with the setting. It is asked anew on each call,
            // so a change applies from the next block on.
            MemoryBlockRead_In(service).setUseExtended(areExtendedMemoryServiceUsed());
            service.run(address, *memoryAddress, Poco::UInt32{count});
            const MemoryBlockRead_Out out(service);
            *memoryAddress = out.getAddress();
            copyOut(out.getData(), data, length);
        });
}

int VanticServicePort::memoryBlockWrite(uint16_t address, uint32_t memoryAddress, const uint8_t* data,
                                        uint32_t length)
{
    return operate<MemoryBlockWrite>({dataArgument(data, length)}, [&](MemoryBlockWrite& service) {
        // The same choice as in memoryBlockRead, so that blocks are written and read with the same
        // kind of service.
        MemoryBlockWrite_In(service).setUseExtended(areExtendedMemoryServiceUsed());
        service.run(address, memoryAddress, bytesOf(data, length), AssumeVerifyModeSupported);
    });
}
