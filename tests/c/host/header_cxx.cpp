// The public headers in a C++17 host: the functions are declared with C linkage (the program
// links against the shared library's unmangled names) and the codes are constants.
#include "tarvo_error.h"

#include "host_check.h"

#include <array>
#include <cstdint>

namespace {

int calls = 0;

extern "C" void countCall(int32_t, void*)
{
    ++calls;
}

} // namespace

int main()
{
    std::array<char, 8> buffer{};
    buffer.fill('x');
    tarvo_get_error_message(TARVO_ERROR_TIMEOUT, buffer.data(), static_cast<uint32_t>(buffer.size()));
    CHECK(host_bytes_all(buffer.data(), buffer.size(), 0));

    tarvo_register_error_callback(&countCall, nullptr);
    tarvo_register_error_callback(nullptr, nullptr);
    CHECK_INT(calls, 0);

    CHECK_INT(tarvo_is_negative_response_error(0x20A5), 1);
    CHECK_INT(tarvo_is_negative_response_error(TARVO_ERROR_NETWORK), 0);
    return host_check_result();
}
