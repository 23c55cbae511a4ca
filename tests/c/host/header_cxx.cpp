// The public headers in a C++17 host: the functions are declared with C linkage (the program
// links against the shared library's unmangled names) and the codes are constants.
#include "tarvo_error.h"
#include "tarvo_logger.h"
#include "tarvo_sp.h"

#include "host_check.h"

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>

// The records lie in C++ as in C.
static_assert(sizeof(property_description_t) == 8 && sizeof(ext_property_description_t) == 14);
static_assert(std::is_standard_layout_v<ext_property_description_t>);

namespace {

int calls = 0;

extern "C" void countCall(int32_t, void*)
{
    ++calls;
}

// Written on the library's delivery thread; read once a set-up has delivered what was queued.
std::string lastLine;

extern "C" void keepLine(uint8_t, const char* text)
{
    lastLine = text;
}

extern "C" void ignoreLine(uint8_t, const char*) {}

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

    // A service port without a port is a bool-speaking C++ host's too.
    const int32_t sp = tarvo_sp_create(0);
    CHECK(tarvo_sp_set_co(sp, true) == TARVO_OK && tarvo_sp_is_co(sp));
    CHECK_INT(tarvo_sp_release(sp), 1);

    tarvo_logger_set_callback(&keepLine);
    tarvo_logger_ex(6, "%s %d", "from C++", 17);
    tarvo_logger_set_callback(&ignoreLine);
    const std::string ending = "] from C++ 17";
    CHECK(lastLine.size() > ending.size() && lastLine.compare(lastLine.size() - ending.size(), ending.size(), ending) == 0);
    return host_check_result();
}
