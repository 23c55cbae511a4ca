#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

class VanticServicePort;

namespace tarvo::moduleconfig {

/// One exchange with a function property of an interface object of the module (object type,
/// instance, property id) through the service-port facade: a command of head octets followed
/// by the octets of a value, or a state read of head octets. Both the FDSK function
/// (FdskFunction) and the OEM production object (procedures::OemProduction) carry key material
/// this way, in the command and in the answer, so the exchange keeps both in buffers of its
/// own and wipes them when it goes, also by an exception.
///
/// Only the facade's code of an exchange is looked at (0, or the code the facade has recorded),
/// not the return code of the module's answer.
class FunctionPropertyExchange
{
public:
    /// The longest head and value of a command, and the most room an answer can be given.
    static constexpr std::size_t MaxHeadLength = 3;
    static constexpr std::size_t MaxValueLength = 16;
    static constexpr std::uint32_t MaxAnswerRoom = 255;

    FunctionPropertyExchange(VanticServicePort& port, std::uint16_t target, std::uint16_t objectType,
                             std::uint16_t objectInstance, std::uint16_t propertyId);
    /// Wipes the command and the answer.
    ~FunctionPropertyExchange();
    FunctionPropertyExchange(const FunctionPropertyExchange&) = delete;
    FunctionPropertyExchange& operator=(const FunctionPropertyExchange&) = delete;

    /// The command of the head octets, then the length octets at value (none: 0 and null),
    /// with room for answerRoom octets of answer. The facade's code.
    int command(std::initializer_list<std::uint8_t> head, const std::uint8_t* value, std::uint32_t length,
                std::uint32_t answerRoom);
    /// The state read of the head octets with room for answerRoom octets of answer. The facade's
    /// code; once it is 0, answer() holds answerLength() octets.
    int stateRead(std::initializer_list<std::uint8_t> head, std::uint32_t answerRoom);

    const std::uint8_t* answer() const { return _answer.data(); }
    std::uint32_t answerLength() const { return _answerLength; }

private:
    /// The head and value into the command buffer; the command's length.
    std::uint32_t compose(std::initializer_list<std::uint8_t> head, const std::uint8_t* value,
                          std::uint32_t length);
    void prepareAnswer(std::uint32_t answerRoom);

    VanticServicePort& _port;
    std::uint16_t _target;
    std::uint16_t _objectType;
    std::uint16_t _objectInstance;
    std::uint16_t _propertyId;
    std::array<std::uint8_t, MaxHeadLength + MaxValueLength> _command{};
    std::array<std::uint8_t, MaxAnswerRoom> _answer{};
    std::uint32_t _answerLength = 0;
};

} // namespace tarvo::moduleconfig
