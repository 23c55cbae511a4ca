#include "NoAnswerException.h"

#include "services/ServicesErrorCodes.h"
#include "services/ServicesException.h"
#include "tarvo_error.h"

#include <algorithm>
#include <iterator>

namespace tarvo::moduleconfig {

namespace {

template <typename E>
bool isA(const std::exception& failure)
{
    return dynamic_cast<const E*>(&failure) != nullptr;
}

/// The code a facade operation returns for a services class: its own.
template <typename E>
int ownCode()
{
    return E().code();
}

/// The failures that are the module's answer: a refusal (the negative responses, whatever their
/// return code) and an answer that does not fit the request.
bool (*const Answers[])(const std::exception& failure) = {
    isA<services::NegativeResponseException>,
    isA<services::DeviceErrorException>,
};

/// The codes a facade operation returns for them, besides the negative responses that
/// ServicesErrorCodes knows: the classes of their family with codes of their own, and an
/// answer longer than the caller's buffer. With them the code of a failure that is none of the
/// library's own (TARVO_ERROR_UNKNOWN), which the exception test leaves alone too.
const int AnswerCodes[] = {
    ownCode<services::NegativeResponseDeviceProtectedException>(),
    ownCode<services::NegativeResponseUnsupportedEraseCodeException>(),
    ownCode<services::NegativeResponseInvalidChannelException>(),
    ownCode<services::DeviceErrorException>(),
    TARVO_ERROR_BUFFER_TOO_SMALL,
    TARVO_ERROR_UNKNOWN,
};

} // namespace

POCO_IMPLEMENT_EXCEPTION(NoAnswerException, Poco::Exception, "No answer from the module")

bool isNoAnswer(const std::exception& failure)
{
    // Only the library's own failures tell of the module, the bus or the port.
    if (!isA<Poco::Exception>(failure))
        return false;
    return std::none_of(std::begin(Answers), std::end(Answers), [&failure](auto answer) { return answer(failure); });
}

bool isNoAnswerCode(int code)
{
    return code != TARVO_OK && !services::ServicesErrorCodes::isNegativeResponseError(code) &&
           std::find(std::begin(AnswerCodes), std::end(AnswerCodes), code) == std::end(AnswerCodes);
}

} // namespace tarvo::moduleconfig
