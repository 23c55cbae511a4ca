#include "VanticBoundary.h"

#include "VanticError.h"
#include "access/core/AccessPortException.h"
#include "services/ServicesException.h"
#include "tarvo_error.h"

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>
#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <iterator>
#include <string>

namespace {

/// A class of failures at the C boundary and the code it gives.
struct Translation
{
    /// True for a failure of the class or of a class derived from it; null stands for a
    /// thrown object that is no std::exception.
    bool (*matches)(const std::exception* failure);
    int code;
};

/// The code of a row whose families bring their own codes.
constexpr int OwnCode = -1;

template <typename E>
bool isA(const std::exception* failure)
{
    return dynamic_cast<const E*>(failure) != nullptr;
}

bool isAnything(const std::exception*)
{
    return true;
}

/// The classes in the order they are tried: the first row that matches decides.
const Translation Translations[] = {
    {isA<tarvo::access::AccessPortException>, OwnCode},
    {isA<tarvo::services::ServicesException>, OwnCode},
    {isA<Poco::Net::NetException>, TARVO_ERROR_NETWORK},
    {isA<Poco::RangeException>, TARVO_ERROR_RANGE},
    {isA<Poco::DataFormatException>, TARVO_ERROR_DATA_FORMAT},
    {isA<Poco::TimeoutException>, TARVO_ERROR_TIMEOUT},
    {isA<Poco::Exception>, TARVO_ERROR_LIBRARY},
    {isA<std::exception>, TARVO_ERROR_UNKNOWN},
    {isAnything, TARVO_ERROR_UNKNOWN},
};

int codeOf(const std::exception* failure)
{
    for (const Translation& row : Translations)
    {
        if (!row.matches(failure))
            continue;
        if (row.code != OwnCode)
            return row.code;
        // A family's own code of 0 would read as success: such a failure goes on to the
        // rows below.
        const int own = dynamic_cast<const Poco::Exception&>(*failure).code();
        if (own != TARVO_OK)
            return own;
    }
    return TARVO_ERROR_UNKNOWN;
}

/// The own codes whose failure says what failed in its message alone (an unknown handle names
/// it): their text is that message, not the display text, which would begin with the name text
/// of another code's class (the access family's, 0x1000).
constexpr int MessageTextCodes[] = {TARVO_ERROR_UNKNOWN_ACCESS_PORT, TARVO_ERROR_UNKNOWN_SERVICE_PORT};

/// The library's failures show their display text (or their message, above), those of the C++
/// runtime their what().
std::string textOf(const std::exception* failure, int code)
{
    if (const auto* exception = dynamic_cast<const Poco::Exception*>(failure))
    {
        const bool messageText = std::find(std::begin(MessageTextCodes), std::end(MessageTextCodes), code) !=
                                 std::end(MessageTextCodes);
        return messageText && !exception->message().empty() ? exception->message() : exception->displayText();
    }
    if (failure != nullptr)
        return failure->what();
    return "Unknown Exception";
}

int record(const std::exception* failure) noexcept
{
    const int code = codeOf(failure);
    try
    {
        VanticError::instance()->setError(code, textOf(failure, code));
    }
    catch (...)
    {
        // The code still reaches the host when its text cannot be kept.
    }
    return code;
}

} // namespace

void VanticBoundary::checkPointer(const void* pointer, const char* parameter)
{
    if (pointer == nullptr)
        throw tarvo::access::AccessPortException(fmt::format("Null Pointer: {}", parameter), TARVO_ERROR_NULL_POINTER);
}

int VanticBoundary::recordCurrentException() noexcept
{
    try
    {
        throw;
    }
    catch (const std::exception& failure)
    {
        return record(&failure);
    }
    catch (...)
    {
        return record(nullptr);
    }
}
