/*
 * Turns a property read, property write or function call into one request and one checked
 * confirmation: a build function makes the telegram, exchange sends it and waits, and a validate
 * function compares the answer with what was asked. The shorter write overloads all end in the
 * six-argument writeData, and both function calls end in functionExchange. Array operations run
 * one complete exchange per chunk in ascending order, so a failure part-way leaves the earlier
 * chunks done.
 */
#include "access/ldm/LocalDeviceManagementEmiC.h"

#include "access/core/KnxPacket.h"
#include "access/core/KnxPort.h"
#include "access/ldm/details/BigEndianValue.h"
#include "connector/ScopedQueueConnectorRxQueue.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <algorithm>

// The generic property operations: one exchange each, or an array in chunks of exchanges. The
// steps of an exchange are in LocalDeviceManagementEmiCTelegrams.cpp, the interface settings
// built on these operations in LocalDeviceManagementEmiCSettings.cpp.

namespace tarvo::access {

namespace {

// Milliseconds for one exchange, not for a whole array operation: 30 one-octet elements take three
// exchanges, each with its own wait.
constexpr unsigned long kAnswerTimeout = 1000;

/// Elements per chunk of an array operation; refuses sizes that would divide by zero or
/// make no progress.
unsigned int chunkElements(unsigned int elementSize)
{
    if (elementSize == 0 || elementSize > LocalDeviceManagementEmiC::MaxChunkOctets)
        throw Poco::InvalidArgumentException(
            fmt::format("Element size {} is not between 1 and {}", elementSize,
                        LocalDeviceManagementEmiC::MaxChunkOctets));
    // Rounds down so that no element is split between telegrams: size 2 gives 5 elements, size 3
    // gives 3 (9 octets), size 6 gives 1. The result is at most 10, which also keeps it below
    // MaxElements.
    return LocalDeviceManagementEmiC::MaxChunkOctets / elementSize;
}

/// Runs `step(start, n)` over elements 1 to `count` in chunks.
template <typename Step>
void forEachChunk(unsigned int count, unsigned int elementSize, Step step)
{
    const unsigned int chunk = chunkElements(elementSize);
    // For 12 elements of 2 octets the steps are (1, 5), (6, 5) and (11, 2). Inside the loop start
    // never exceeds count, so the unsigned subtraction cannot wrap; a count of 0 runs no step.
    for (unsigned int start = 1; start <= count; start += chunk)
        step(start, std::min(chunk, count - start + 1));
}

/// Sends the request on the port with a private queue registered first and waits there.
template <typename Wait>
std::shared_ptr<KnxPacket> exchange(KnxPort& port, const std::shared_ptr<KnxPacket>& request, Wait wait)
{
    // The queue has to exist before the send: the interface may answer at once, and a confirmation
    // that came before the registration would be missed.
    connector::ScopedQueueConnectorRxQueue queue(port);
    port.send(request);
    return wait(queue, kAnswerTimeout);
}

} // namespace

LocalDeviceManagementEmiC::LocalDeviceManagementEmiC(KnxPort& port) : LocalDeviceManagement(port) {}

LocalDeviceManagementEmiC::~LocalDeviceManagementEmiC() = default;

Poco::Logger& LocalDeviceManagementEmiC::logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.access.LocalDeviceManagementEmiC");
    return instance;
}

// Generic property operations

void LocalDeviceManagementEmiC::readData(std::uint16_t objectType, std::uint8_t propertyId, std::uint8_t elementSize,
                                         std::vector<std::uint8_t>& data)
{
    const auto answer = exchange(getPort(), buildPropReadTelegram(objectType, 1, propertyId, 1, 1), &wait_PropRead_Con);
    validatePropReadCon(answer, objectType, 1, propertyId, 1, elementSize, 1, data);
}

void LocalDeviceManagementEmiC::readData(std::uint16_t objectType, std::uint8_t instance, std::uint8_t propertyId,
                                         std::uint8_t count, std::uint16_t startIndex, std::vector<std::uint8_t>& data)
{
    const auto answer = exchange(getPort(), buildPropReadTelegram(objectType, instance, propertyId, count, startIndex),
                                 &wait_PropRead_Con);
    // The 0 switches off the length check, because this overload is not told the element size;
    // callers have to check the size of data themselves.
    validatePropReadCon(answer, objectType, instance, propertyId, count, 0, startIndex, data);
}

// Takes the start index from the caller, so element 0 can be read too. The whole range has to fit
// one telegram, as nothing is split here.
void LocalDeviceManagementEmiC::readSingleArrayData(std::uint16_t objectType, std::uint8_t propertyId,
                                                    std::uint8_t count, std::uint8_t elementSize,
                                                    std::uint16_t startIndex, std::vector<std::uint8_t>& data)
{
    const auto answer =
        exchange(getPort(), buildPropReadTelegram(objectType, 1, propertyId, count, startIndex), &wait_PropRead_Con);
    validatePropReadCon(answer, objectType, 1, propertyId, count, elementSize, startIndex, data);
}

void LocalDeviceManagementEmiC::readArrayData(std::uint16_t objectType, std::uint8_t propertyId, std::uint8_t count,
                                              std::uint8_t elementSize, std::vector<std::uint8_t>& data)
{
    // One buffer serves all chunks, so each read has to replace its contents; octets left from an
    // earlier chunk would be appended a second time.
    std::vector<std::uint8_t> chunk;
    forEachChunk(count, elementSize, [&](unsigned int start, unsigned int n) {
        readSingleArrayData(objectType, propertyId, static_cast<std::uint8_t>(n), elementSize,
                            static_cast<std::uint16_t>(start), chunk);
        data.insert(data.end(), chunk.begin(), chunk.end());
    });
}

void LocalDeviceManagementEmiC::writeData(std::uint16_t objectType, std::uint8_t instance, std::uint8_t propertyId,
                                          std::uint8_t count, std::uint16_t startIndex,
                                          const std::vector<std::uint8_t>& data)
{
    const auto answer =
        exchange(getPort(), buildPropWriteReqTelegram(objectType, instance, propertyId, count, startIndex, data),
                 &wait_PropWrite_Con);
    // The confirmation does not show which value the property now holds, so callers that need to
    // know read it back.
    validatePropWriteCon(answer, objectType, instance, propertyId, startIndex);
}

void LocalDeviceManagementEmiC::writeData(std::uint16_t objectType, std::uint8_t propertyId,
                                          const std::vector<std::uint8_t>& data)
{
    writeData(objectType, 1, propertyId, 1, 1, data);
}

void LocalDeviceManagementEmiC::writeData(std::uint16_t objectType, std::uint8_t propertyId, std::uint8_t value)
{
    // Braces make a vector of one element with this value; parentheses would take it as a length,
    // so 5 would send five zero octets.
    writeData(objectType, propertyId, std::vector<std::uint8_t>{value});
}

void LocalDeviceManagementEmiC::writeSingleArrayData(std::uint16_t objectType, std::uint8_t propertyId,
                                                     std::uint8_t count, std::uint16_t startIndex,
                                                     const std::vector<std::uint8_t>& data)
{
    writeData(objectType, 1, propertyId, count, startIndex, data);
}

void LocalDeviceManagementEmiC::writeArrayData(std::uint16_t objectType, std::uint8_t propertyId, std::uint8_t count,
                                               std::uint8_t elementSize, const std::vector<std::uint8_t>& data)
{
    // Called only for its check, so that a bad element size is reported before any telegram goes
    // out. Size 0 would otherwise make needed 0 and pass the length test below.
    chunkElements(elementSize);
    const std::size_t needed = static_cast<std::size_t>(count) * elementSize;
    // Tested for the whole array up front, since the iterators below would otherwise run past the
    // end of data after some chunks were already written. Surplus octets are ignored.
    if (data.size() < needed)
        throw Poco::InvalidArgumentException(
            fmt::format("{} octets given for {} elements of {} octets", data.size(), count, elementSize));
    forEachChunk(count, elementSize, [&](unsigned int start, unsigned int n) {
        // Elements count from 1 but octets from 0: with size 2, the chunk starting at element 6
        // begins at octet 10.
        const auto first = data.begin() + static_cast<std::ptrdiff_t>((start - 1) * elementSize);
        writeSingleArrayData(objectType, propertyId, static_cast<std::uint8_t>(n), static_cast<std::uint16_t>(start),
                             std::vector<std::uint8_t>(first, first + static_cast<std::ptrdiff_t>(n * elementSize)));
    });
}

// The object, instance and property are passed beside the finished request because the answer is
// compared with them; they must be the ones the request was built from.
void LocalDeviceManagementEmiC::functionExchange(const std::shared_ptr<KnxPacket>& request, std::uint16_t objectType,
                                                 std::uint8_t instance, std::uint8_t propertyId,
                                                 std::uint8_t& returnCode, std::vector<std::uint8_t>& result)
{
    const auto answer = exchange(getPort(), request, &wait_FuncProp_Con);
    validateFuncPropCon(answer, objectType, instance, propertyId, returnCode, result);
}

void LocalDeviceManagementEmiC::writeFunction(std::uint16_t objectType, std::uint8_t instance,
                                              std::uint8_t propertyId, const std::vector<std::uint8_t>& data,
                                              std::uint8_t& returnCode, std::vector<std::uint8_t>& result)
{
    functionExchange(buildFuncPropCommandReqTelegram(objectType, instance, propertyId, data), objectType, instance,
                     propertyId, returnCode, result);
}

// Differs from writeFunction only in the request builder; both wait for the same kind of
// confirmation.
void LocalDeviceManagementEmiC::readFunction(std::uint16_t objectType, std::uint8_t instance, std::uint8_t propertyId,
                                             const std::vector<std::uint8_t>& data, std::uint8_t& returnCode,
                                             std::vector<std::uint8_t>& result)
{
    functionExchange(buildFuncPropStateReadReqTelegram(objectType, instance, propertyId, data), objectType, instance,
                     propertyId, returnCode, result);
}

// Value helpers

unsigned int LocalDeviceManagementEmiC::readOctet(std::uint16_t objectType, std::uint8_t propertyId)
{
    std::vector<std::uint8_t> data;
    readData(objectType, propertyId, 1, data);
    return BigEndianValue::decode(data, 1);
}

unsigned int LocalDeviceManagementEmiC::readWord(std::uint16_t objectType, std::uint8_t propertyId)
{
    std::vector<std::uint8_t> data;
    readData(objectType, propertyId, 2, data);
    // The first octet is the high one: 07 B0 becomes 0x07B0.
    return BigEndianValue::decode(data, 2);
}

void LocalDeviceManagementEmiC::writeWord(std::uint16_t objectType, std::uint8_t propertyId, unsigned int value)
{
    writeData(objectType, propertyId, BigEndianValue::encode(value, 2));
}

} // namespace tarvo::access
