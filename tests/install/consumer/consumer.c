/*
 * A host of the installed library: the public headers from include/vexo, the shared library
 * alone. It opens a mock port, encodes a datapoint value and reads the text of a refused call.
 * Prints "consumer: ok" and exits 0 when every result is the library's.
 */
#include <tarvo_ap.h>
#include <tarvo_dpt.h>
#include <tarvo_error.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

static int failures;

static void expect(int condition, const char* what)
{
    if (!condition)
    {
        fprintf(stderr, "consumer: %s\n", what);
        ++failures;
    }
}

int main(void)
{
    const int32_t ap = tarvo_ap_create();
    uint8_t data[2];
    uint32_t length = sizeof data;
    float value = 0.0f;
    char text[64];
    char expected[64];

    expect(ap > 0, "tarvo_ap_create gave no handle");
    expect(tarvo_ap_open_mock(ap) == TARVO_OK, "the mock port did not open");
    expect(tarvo_ap_is_open(ap) == 1, "the mock port is not open");

    expect(tarvo_dpt_encode_dpt9(data, &length, 21.0f) == TARVO_OK, "tarvo_dpt_encode_dpt9 failed");
    expect(length == 16 && data[0] == 0x0C && data[1] == 0x1A, "21.0 did not encode as 0C 1A in 16 bits");
    expect(tarvo_dpt_decode_dpt9(data, sizeof data, &value) == TARVO_OK && fabsf(value - 21.0f) < 0.01f,
           "0C 1A did not decode as 21.0");

    expect(tarvo_ap_release(ap) == 1, "tarvo_ap_release did not release the handle");
    expect(tarvo_ap_close(ap) == TARVO_ERROR_UNKNOWN_ACCESS_PORT, "a released handle was not refused with 7");
    tarvo_get_error_message(TARVO_ERROR_UNKNOWN_ACCESS_PORT, text, sizeof text);
    snprintf(expected, sizeof expected, "Unknown access-port handle %d", (int)ap);
    expect(strcmp(text, expected) == 0, "the text of code 7 does not name the released handle");

    if (failures != 0)
        return 1;
    printf("consumer: ok\n");
    return 0;
}
