#pragma once

#include <memory>
#include <string>
#include <utility>

namespace tarvo::utility {

/// Hands a process-wide object over to the rest of the process: it is never destroyed, not at
/// exit either. Threads may still run while the process ends (a host thread inside a call, a
/// worker of the library, a timer on the shared pool), and whatever they reach must stay valid
/// until the very end; the system takes the memory back with the process. Keep the reference
/// in a function-local static: it is made once, on first use, under the guard of the static,
/// and the object stays reachable from it, so a leak checker does not report it.
///
///     static Registry& registry = utility::lasting(std::make_unique<Registry>());
template <typename T>
T& lasting(std::unique_ptr<T> object) noexcept
{
    return *object.release();
}

/// A constant that is never destroyed, made of value: a table or a list that a function-local
/// static or a class constant refers to.
///
///     static const auto& versions = utility::lastingValue(std::vector<std::uint8_t>{0x10, 0x20});
template <typename T>
const T& lastingValue(T value)
{
    return lasting(std::make_unique<const T>(std::move(value)));
}

/// A text constant that is never destroyed: a class's key constant (a reference to the text)
/// or a unit's own.
///
///     const std::string& KnxPort::LazyConfirm = utility::lastingText("knx.lazy_confirm");
///
/// The text is made when the reference is initialised, in the order of the unit's definitions,
/// before main (or the library's load) for a constant at namespace scope. A reference defined
/// in another unit may not be made yet while this one is initialised: bind it to the text in
/// the unit that makes the text, or read it only once the units are initialised.
inline const std::string& lastingText(const char* text)
{
    return lastingValue(std::string(text));
}

} // namespace tarvo::utility
