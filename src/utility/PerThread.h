#pragma once

#include <pthread.h>

#include <memory>
#include <system_error>

namespace tarvo::utility {

/// One object of type T for each thread that asks for it: made on the thread's first get(),
/// destroyed when that thread ends, and never by the end of the process. A thread_local object
/// is destroyed by exit() on the thread that ends the process, before the exit handlers that
/// may still reach it there (the closes at exit, a handler of the host's); this one stays.
/// Keep it in a function-local static (it holds only its key, so it needs no destruction):
///
///     static utility::PerThread<Telegram> telegrams;
///     Telegram& telegram = telegrams.get();
template <typename T>
class PerThread
{
public:
    PerThread()
    {
        const int failed = pthread_key_create(&_key, &destroy);
        if (failed != 0)
            throw std::system_error(failed, std::generic_category(), "pthread_key_create");
    }

    PerThread(const PerThread&) = delete;
    PerThread& operator=(const PerThread&) = delete;

    /// The calling thread's object; throws std::bad_alloc, or std::system_error when the
    /// thread's slot cannot be set.
    T& get()
    {
        if (void* object = pthread_getspecific(_key))
            return *static_cast<T*>(object);
        auto object = std::make_unique<T>();
        const int failed = pthread_setspecific(_key, object.get());
        if (failed != 0)
            throw std::system_error(failed, std::generic_category(), "pthread_setspecific");
        return *object.release();
    }

private:
    static void destroy(void* object) noexcept { const std::unique_ptr<T> owned(static_cast<T*>(object)); }

    pthread_key_t _key{};
};

} // namespace tarvo::utility
