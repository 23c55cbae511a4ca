#pragma once

#include "tarvo_error.h"

#include <Poco/Mutex.h>

#include <map>
#include <string>

namespace Poco {
template <class S>
class SingletonHolder;
}

/// The process-wide registry of failures at the C interface: for each error code the text
/// of the last failure with that code, and the host's error callback. Recording a failure
/// also logs its text at error priority on "tarvo.vantic.error".
///
/// The mutex guards the texts and the callback only: it is never held while logging or
/// while the host's callback runs, so the callback may call back into the library.
class VanticError
{
public:
    using Callback = tarvo_error_callback_t;

    /// The registry, made on first use and never destroyed.
    static VanticError* instance();

    /// Records a failure: stores text as the last text of code, logs it and calls the error
    /// callback with (code, user data) on this thread. Returns code.
    int setError(int code, std::string text);

    /// Writes the last text of code into buffer as a NUL-terminated string cut to size - 1
    /// characters; every other byte of the buffer is zeroed. An unknown code gives an empty
    /// string; size 0 or a null buffer leaves the buffer untouched.
    void getErrorMessage(int code, char* buffer, unsigned int size) const;

    /// Sets or replaces the error callback and its user data; null switches it off.
    void registerErrorCallback(Callback callback, void* userData);

    /// True for the codes of a device's negative response to a device-management service.
    static bool isNegativeResponseError(int code);

    VanticError(const VanticError&) = delete;
    VanticError& operator=(const VanticError&) = delete;

private:
    friend class Poco::SingletonHolder<VanticError>;

    VanticError() = default;
    ~VanticError() = default;

    std::map<int, std::string> _errorTexts;
    Callback _errorCallback = nullptr;
    void* _userData = nullptr;
    mutable Poco::FastMutex _mutex;
};
