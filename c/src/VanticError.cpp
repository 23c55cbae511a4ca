/*
 * Keeps the last text for each error code and passes failures on to the log and the host. A
 * failure goes through setError, which stores the text before it logs and calls back, so a
 * callback can already fetch it with getErrorMessage. One mutex guards the texts and the callback
 * pair.
 */
#include "VanticError.h"

#include "VanticHelper.h"
#include "services/ServicesErrorCodes.h"
#include "utility/Lasting.h"

#include <Poco/Logger.h>
#include <Poco/SingletonHolder.h>

#include <utility>

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.vantic.error");
    return instance;
}

} // namespace

VanticError* VanticError::instance()
{
    // The holder is kept, so it never deletes the registry: a failure may be recorded, and the
    // error callback called, on a thread that still runs while the process ends.
    static Poco::SingletonHolder<VanticError>& holder =
        tarvo::utility::lasting(std::make_unique<Poco::SingletonHolder<VanticError>>());
    return holder.get();
}

int VanticError::setError(int code, std::string text)
{
    Callback callback = nullptr;
    void* userData = nullptr;
    {
        // Callback and user data are copied under one lock, so a concurrent registration cannot
        // mix an old callback with new user data.
        Poco::FastMutex::ScopedLock lock(_mutex);
        _errorTexts[code] = text;
        callback = _errorCallback;
        userData = _userData;
    }
    // The by-value parameter is still this call's own, so no lock is needed even if another thread
    // replaces the stored entry.
    poco_error(logger(), text);
    if (callback != nullptr)
        callback(code, userData);
    return code;
}

void VanticError::getErrorMessage(int code, char* buffer, unsigned int size) const
{
    if (buffer == nullptr || size == 0)
        return;
    // Held through the copy, because entry refers to a string that setError may overwrite.
    Poco::FastMutex::ScopedLock lock(_mutex);
    static const std::string& none = tarvo::utility::lastingText("");
    const auto entry = _errorTexts.find(code);
    VanticHelper::copyString(entry != _errorTexts.end() ? entry->second : none, buffer, size);
}

void VanticError::registerErrorCallback(Callback callback, void* userData)
{
    Poco::FastMutex::ScopedLock lock(_mutex);
    _errorCallback = callback;
    _userData = userData;
}

bool VanticError::isNegativeResponseError(int code)
{
    return tarvo::services::ServicesErrorCodes::isNegativeResponseError(code);
}
