/*
 * Sends function property commands and state reads through the service-port facade. Both kinds
 * take one path: compose() lays head and value into the command buffer, prepareAnswer() empties
 * the answer buffer and sets its room, and the facade is then handed both together with the answer
 * length to update. The object holds a single command and a single answer, so a second exchange on
 * it discards the answer of the first.
 */
#include "FunctionPropertyExchange.h"

#include "VanticServicePort.h"
#include "utility/ScopedWipe.h"

#include <Poco/Bugcheck.h>

#include <algorithm>

namespace tarvo::moduleconfig {

FunctionPropertyExchange::FunctionPropertyExchange(VanticServicePort& port, std::uint16_t target,
                                                   std::uint16_t objectType, std::uint16_t objectInstance,
                                                   std::uint16_t propertyId)
    : _port(port), _target(target), _objectType(objectType), _objectInstance(objectInstance), _propertyId(propertyId)
{
}

FunctionPropertyExchange::~FunctionPropertyExchange()
{
    utility::secureWipe(_command);
    utility::secureWipe(_answer);
}

int FunctionPropertyExchange::command(std::initializer_list<std::uint8_t> head, const std::uint8_t* value,
                                      std::uint32_t length, std::uint32_t answerRoom)
{
    const std::uint32_t commandLength = compose(head, value, length);
    prepareAnswer(answerRoom);
    std::uint8_t returnCode = 0;
    return _port.extFunctionPropertyCommand(_target, _objectType, _objectInstance, _propertyId, _command.data(),
                                            commandLength, &returnCode, _answer.data(), &_answerLength);
}

int FunctionPropertyExchange::stateRead(std::initializer_list<std::uint8_t> head, std::uint32_t answerRoom)
{
    const std::uint32_t commandLength = compose(head, nullptr, 0);
    prepareAnswer(answerRoom);
    std::uint8_t returnCode = 0;
    return _port.extFunctionPropertyStateRead(_target, _objectType, _objectInstance, _propertyId, _command.data(),
                                              commandLength, &returnCode, _answer.data(), &_answerLength);
}

std::uint32_t FunctionPropertyExchange::compose(std::initializer_list<std::uint8_t> head, const std::uint8_t* value,
                                                std::uint32_t length)
{
    // The command buffer is fixed at 3 + 16 = 19 octets, so the sizes are checked before anything
    // is wiped or copied.
    poco_assert(head.size() <= MaxHeadLength && length <= MaxValueLength);
    utility::secureWipe(_command);
    const auto end = std::copy(head.begin(), head.end(), _command.begin());
    // A length of 0 copies nothing, which is why stateRead() may pass null. A 2-octet head with a
    // 16-octet key gives 18.
    std::copy_n(value, length, end);
    return static_cast<std::uint32_t>(head.size()) + length;
}

void FunctionPropertyExchange::prepareAnswer(std::uint32_t answerRoom)
{
    poco_assert(answerRoom <= MaxAnswerRoom);
    utility::secureWipe(_answer);
    // Goes into the facade call as the capacity and is the answer's length afterwards.
    _answerLength = answerRoom;
}

} // namespace tarvo::moduleconfig
