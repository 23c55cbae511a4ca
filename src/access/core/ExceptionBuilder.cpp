/*
 * Turns a one-byte code into a thrown exception by looking it up in a constant table that pairs
 * codes with throwing functions. Both public functions take the same path: 0 returns, a code in
 * the table throws its own class, and any other code falls through to a general class. Callers can
 * therefore pass each response's code on and carry on when the call returns.
 */
#include "access/core/ExceptionBuilder.h"

#include "access/core/AccessPortException.h"

#include "knx/CodeTable.h"

#include <Poco/Logger.h>
#include <fmt/format.h>


namespace tarvo::access {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.access.Exception");
    return instance;
}

using Raise = void (*)(const std::string& message);

// Each instance has the same signature, so its address fits the Raise column of the tables
// although the exception types differ.
template <typename E>
[[noreturn]] void raise(const std::string& message)
{
    throw E(message);
}

struct CodeClass
{
    unsigned int code;
    Raise raise;
};

// KNXnet/IP status codes with a class of their own; any other non-zero status is unknown.
constexpr CodeClass kKnxNetIpStatus[] = {
    {0x01, &raise<HostProtocolTypeException>},
    {0x02, &raise<VersionNotSupportedException>},
    {0x04, &raise<SequenceNumberException>},
    {0x0F, &raise<AnyErrorException>},
    {0x21, &raise<ConnectionIdException>},
    {0x22, &raise<ConnectionTypeException>},
    {0x23, &raise<ConnectionOptionException>},
    {0x24, &raise<NoMoreConnectionsException>},
    {0x25, &raise<NoMoreUniqueConnectionsException>},
    {0x26, &raise<DataConnectionException>},
    {0x27, &raise<KnxConnectionException>},
    {0x28, &raise<AuthorisationErrorException>},
    {0x29, &raise<TunnelingLayerException>},
    {0x2D, &raise<TunnellingAddressException>},
    {0x2E, &raise<ConnectionInUseException>},
};

// Negative KNX return codes with a class of their own; every other non-zero code is a plain
// negative response.
constexpr CodeClass kReturnCodes[] = {
    {0xF1, &raise<NegativeResponseMemoryErrorException>},
    {0xF2, &raise<NegativeResponseCommandInvalidException>},
    {0xF3, &raise<NegativeResponseCommandImpossibleException>},
    {0xF4, &raise<NegativeResponseLengthExceedsMaxApduException>},
    {0xF5, &raise<NegativeResponseDataOverflowException>},
    {0xF6, &raise<NegativeResponseDataMinException>},
    {0xF7, &raise<NegativeResponseDataMaxException>},
    {0xF8, &raise<NegativeResponseDataVoidException>},
    {0xF9, &raise<NegativeResponseTemporarilyNotAvailableException>},
    {0xFA, &raise<NegativeResponseAccessWriteOnlyException>},
    {0xFB, &raise<NegativeResponseAccessReadOnlyException>},
    {0xFC, &raise<NegativeResponseAccessDeniedException>},
    {0xFD, &raise<NegativeResponseAddressVoidException>},
    {0xFE, &raise<NegativeResponseDataTypeConflictException>},
};

// Both tables keep their rows in ascending code order; put a new row in its place by number, not
// at the end.
TARVO_KNX_ASCENDING_TABLE(kKnxNetIpStatus);
TARVO_KNX_ASCENDING_TABLE(kReturnCodes);

// Null means that the code has no class of its own, which sends the caller on to its general
// exception.
Raise find(knx::CodeSpan<CodeClass> table, std::uint8_t code)
{
    const CodeClass* entry = knx::CodeTable::find(table, code);
    return entry != nullptr ? entry->raise : nullptr;
}

} // namespace

void ExceptionBuilder::throwKnxNetIpException(std::uint8_t status)
{
    if (status == 0)
        return;
    // The call doesn't return, because each table entry throws, so the lines below run only for
    // codes outside the table. Status 0x24 throws NoMoreConnectionsException with an empty
    // message, while 0x30 is logged as 48 and thrown as KnxNetIpException with code 48.
    if (Raise known = find(kKnxNetIpStatus, status))
        known({});
    poco_warning(logger(), fmt::format("Unknown KNXnet/IP status code {}", static_cast<unsigned>(status)));
    throw KnxNetIpException("Unknown KNXnet/IP status code", status);
}

void ExceptionBuilder::throwNegativeResponseException(knx::ReturnCode code, const std::string& text)
{
    const auto value = static_cast<std::uint8_t>(code);
    if (value == 0)
        return;
    // As above, a hit leaves the function by throwing. With 0xFC the text travels in
    // NegativeResponseAccessDeniedException; 0xFF and 0x01 are not in the table and end in the
    // plain class with the same text.
    if (Raise known = find(kReturnCodes, value))
        known(text);
    throw NegativeResponseException(text);
}

} // namespace tarvo::access
