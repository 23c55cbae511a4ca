/* The error functions as a C host calls them. */
#include "tarvo_error.h"

#include "host_check.h"

#include <stddef.h>
#include <string.h>

/* Never reset, so the zero check in callback_registration covers the whole run. */
static int callback_calls;

static void count_call(int32_t error_code, void* user_data)
{
    (void)error_code;
    (void)user_data;
    ++callback_calls;
}

static void negative_response_codes(void)
{
    /* The rows sit on both sides of each boundary: 0x200E counts but 0x200D does not, and 0x20A1
       and 0x20AE count while their outer neighbours 0x20A0 and 0x20AF do not. */
    static const struct
    {
        int32_t code;
        int32_t expected;
    } rows[] = {
        {0x200E, 1}, {0x20A1, 1}, {0x20AE, 1}, {0x200D, 0}, {0x20A0, 0}, {0x20AF, 0}, {0, 0},
    };
    size_t i;
    for (i = 0; i < sizeof rows / sizeof rows[0]; ++i)
    {
        if (!CHECK_INT(tarvo_is_negative_response_error(rows[i].code), rows[i].expected))
            fprintf(stderr, "  for code 0x%04X\n", (unsigned)rows[i].code);
    }
}

static void texts_of_codes_that_never_failed(void)
{
    static const int32_t codes[] = {TARVO_OK, TARVO_ERROR_UNKNOWN, TARVO_ERROR_BUFFER_TOO_SMALL, 0x2000, -1};
    char buffer[16];
    size_t i;
    for (i = 0; i < sizeof codes / sizeof codes[0]; ++i)
    {
        /* The fill makes the check meaningful: all 16 bytes must be zeroed by the call, not just
           the first. */
        memset(buffer, 'x', sizeof buffer);
        tarvo_get_error_message(codes[i], buffer, sizeof buffer);
        CHECK(host_bytes_all(buffer, sizeof buffer, 0));
    }
}

static void buffers_that_take_nothing(void)
{
    char buffer[4];
    memset(buffer, 'x', sizeof buffer);
    tarvo_get_error_message(TARVO_ERROR_UNKNOWN, buffer, 0);
    /* With size 0 not even a terminator may be written, so all four bytes keep their fill. */
    CHECK(host_bytes_all(buffer, sizeof buffer, 'x'));
    tarvo_get_error_message(TARVO_ERROR_UNKNOWN, NULL, 64);
    CHECK(1); /* reached without writing through the null buffer */
}

static void callback_registration(void)
{
    int user_data = 0;
    /* The four calls cover function and user data both set, both null, and each one alone. */
    tarvo_register_error_callback(count_call, &user_data);
    tarvo_register_error_callback(NULL, NULL);
    tarvo_register_error_callback(count_call, NULL);
    tarvo_register_error_callback(NULL, &user_data);
    /* Nothing failed meanwhile, so no callback ran. */
    CHECK_INT(callback_calls, 0);
}

int main(void)
{
    negative_response_codes();
    texts_of_codes_that_never_failed();
    buffers_that_take_nothing();
    callback_registration();
    return host_check_result();
}
