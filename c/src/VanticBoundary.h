#pragma once

#include <type_traits>

/// The C boundary: no exception ever leaves a function of the C interface. Each exported
/// function, and each facade operation that reports its own failures, is one call of a
/// result shape around its body:
///
///     return VanticBoundary::status([=] { return VanticAccessHolder::lookup(ap)->close(); });
///
/// - status: the body's own status (0 when the body returns nothing), or the code of the
///   failure it throws;
/// - value: the body's value, or the given failure value when it throws;
/// - silent: nothing at all; a failure is dropped without a record.
///
/// status and value record a failure once, through the one translation of the library's
/// failures into codes (recordCurrentException): the code and text are stored in VanticError,
/// logged and handed to the host's error callback on the failing thread. A status the body
/// returns is passed on as it is: a facade operation that caught its own failure has recorded
/// it already.
class VanticBoundary
{
public:
    VanticBoundary() = delete;

    template <typename Body>
    static int status(Body&& body) noexcept
    {
        try
        {
            if constexpr (std::is_void_v<std::invoke_result_t<Body&>>)
            {
                body();
                return 0;
            }
            else
                return body();
        }
        catch (...)
        {
            return recordCurrentException();
        }
    }

    template <typename T, typename Body>
    static T value(T failure, Body&& body) noexcept
    {
        try
        {
            return body();
        }
        catch (...)
        {
            recordCurrentException();
            return failure;
        }
    }

    template <typename Body>
    static void silent(Body&& body) noexcept
    {
        try
        {
            body();
        }
        catch (...)
        {
        }
    }

    /// A null pointer that a function would read or write: tarvo::access::AccessPortException
    /// "Null Pointer: " and the parameter's name, code TARVO_ERROR_NULL_POINTER (0x1000).
    static void checkPointer(const void* pointer, const char* parameter);
    /// The same for a function pointer.
    template <typename Result, typename... Arguments>
    static void checkPointer(Result (*function)(Arguments...), const char* parameter)
    {
        checkPointer(function != nullptr ? static_cast<const void*>(&function) : nullptr, parameter);
    }

    /// Translates the exception being handled into its code and text, records both in
    /// VanticError and returns the code, which is never 0. Call it only inside a handler.
    static int recordCurrentException() noexcept;
};
