#pragma once

#include <Poco/Exception.h>

#include <exception>
#include <string>

namespace tarvo::moduleconfig {

/// A failure that says the module did not answer, or could not be reached: no answer, no
/// acknowledgement or no confirmation in time, a transport connection that failed or dropped, a
/// failure of the protocol stack or of the access port, no service port, access port or kernel
/// manager behind the facade, a cancelled service. It is every failure that the library reports
/// but the module's own answers: a refusal (a negative response) and an answer that does not
/// fit the request. After one of them an operation of the module configuration sends nothing
/// more to the module and ends with that failure: no later step may read the silence as an
/// answer (a device of another type, one without KNX Secure, one without the OEM production
/// path). After an answer the steps that allow for it go on, as after a failure that is none of
/// the library's own (a standard exception), which tells nothing of the module.
///
/// The exception itself carries such a failure of a facade operation, which the facade has
/// recorded already (text under its code in VanticError, log line, the host's error callback):
/// OperationFrame::run ends the operation with code() as its result, so that the failure reaches
/// the host once and with its own code, which is never 0. It never leaves the module
/// configuration. The message is the operation's own text of the failure.
POCO_DECLARE_EXCEPTION(, NoAnswerException, Poco::Exception)

/// Whether a failure thrown by a service is one of those above.
bool isNoAnswer(const std::exception& failure);

/// Whether a facade operation's code (not 0) is the code of one of them at the C boundary:
/// any code but those of the module's answers (the negative responses, a device error, an
/// answer too long for the buffer) and TARVO_ERROR_UNKNOWN. The kernel's failures have no
/// code of their own there but TARVO_ERROR_LIBRARY, which so counts as no answer.
bool isNoAnswerCode(int code);

} // namespace tarvo::moduleconfig
