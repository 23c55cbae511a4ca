#pragma once

#include "tarvo_error.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tarvo::test {

/// The host's error callback for its lifetime: keeps the code of every call, from any
/// thread; the destructor switches the callback off again.
class ErrorCallbackRecorder
{
public:
    ErrorCallbackRecorder() { tarvo_register_error_callback(&record, this); }
    ~ErrorCallbackRecorder() { tarvo_register_error_callback(nullptr, nullptr); }

    ErrorCallbackRecorder(const ErrorCallbackRecorder&) = delete;
    ErrorCallbackRecorder& operator=(const ErrorCallbackRecorder&) = delete;

    /// The codes of the calls since the last take, in order; the record starts anew.
    std::vector<int32_t> take()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        std::vector<int32_t> codes;
        codes.swap(_codes);
        return codes;
    }

private:
    static void record(int32_t code, void* self)
    {
        auto& recorder = *static_cast<ErrorCallbackRecorder*>(self);
        std::lock_guard<std::mutex> lock(recorder._mutex);
        recorder._codes.push_back(code);
    }

    std::mutex _mutex;
    std::vector<int32_t> _codes;
};

/// The text recorded last for the code.
inline std::string errorText(int32_t code)
{
    std::string text(512, '\0');
    tarvo_get_error_message(code, text.data(), static_cast<uint32_t>(text.size()));
    return text.c_str();
}

} // namespace tarvo::test
