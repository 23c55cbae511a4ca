/* Access-port handles as a C host uses them: the life cycle, unknown handles, and the
   operations this build does not provide. The program returns with a mock port open. */
#include "tarvo_ap.h"
#include "tarvo_error.h"

#include "host_check.h"
#include "host_errors.h"

#include <stddef.h>
#include <string.h>

/* Runs four scenarios in sequence against the library's access-port handles and compares results,
   error codes and texts. They share the counter callback_calls: the argument of calls_of has
   already made the library call when the body runs, so a counter that started at 0 holds the
   callbacks of that call, and it is cleared for the next. A failed check is noted and the run goes
   on. The first scenario has to stay first, because it expects the first handle of the process to
   be 1. */
static int32_t calls_of(int32_t result, int expected_calls, const char* name)
{
    if (!CHECK_INT(callback_calls, expected_calls))
        fprintf(stderr, "  for %s\n", name);
    callback_calls = 0;
    return result;
}

static void the_first_handle_is_1(void)
{
    const int32_t ap = tarvo_ap_create();
    CHECK_INT(ap, 1);
    CHECK_INT(tarvo_ap_is_open(ap), 0);
    CHECK_INT(tarvo_ap_close(ap), TARVO_OK); /* no port yet */
    CHECK_INT(tarvo_ap_open_mock(ap), TARVO_OK);
    CHECK_INT(tarvo_ap_is_open(ap), 1);
    CHECK_INT(tarvo_ap_close(ap), TARVO_OK);
    CHECK_INT(tarvo_ap_is_open(ap), 0);
    CHECK_INT(tarvo_ap_open_mock(ap), TARVO_OK); /* again on the same handle */
    CHECK_INT(tarvo_ap_is_open(ap), 1);
    /* The port is still open here. Release answers 1 for a handle it knew and 0 the second time,
       and neither counts as an error. */
    CHECK_INT(tarvo_ap_release(ap), 1);
    CHECK_INT(tarvo_ap_release(ap), 0);
    /* The 0 passed as the result is a filler: this call is made for the counter, which must show
       that none of the calls above reported an error. */
    calls_of(0, 0, "the life cycle");
    /* The released handle is unknown from now on. */
    CHECK_INT(calls_of(tarvo_ap_is_open(ap), 1, "tarvo_ap_is_open"), 0);
    /* A 0 from tarvo_ap_is_open also means a closed port, so the recorded code is what tells an
       unknown handle apart. */
    CHECK_INT(last_code, TARVO_ERROR_UNKNOWN_ACCESS_PORT);
}

static void unknown_handles(void)
{
    static const uint8_t sequence_number[6] = {0};
    data_sec_t setting;
    const int32_t released = tarvo_ap_create();
    /* Zero, a negative number, the largest int32_t and a number that was once valid. The released
       handle stands last because the text check after the loop relies on it. */
    const int32_t handles[] = {0, -1, 0x7FFFFFFF, released};
    size_t i;
    CHECK_INT(tarvo_ap_release(released), 1);
    /* The setting is passed by value below, so it needs defined bytes even though the calls fail. */
    memset(&setting, 0, sizeof setting);
    callback_calls = 0;
    for (i = 0; i < sizeof handles / sizeof handles[0]; ++i)
    {
        const int32_t ap = handles[i];
        CHECK_INT(calls_of(tarvo_ap_open_usb(ap, 0), 1, "tarvo_ap_open_usb"), TARVO_ERROR_UNKNOWN_ACCESS_PORT);
        CHECK_INT(calls_of(tarvo_ap_open_serial_ft12(ap, "/dev/ttyS0"), 1, "tarvo_ap_open_serial_ft12"),
                  TARVO_ERROR_UNKNOWN_ACCESS_PORT);
        CHECK_INT(calls_of(tarvo_ap_open_mino_serial(ap, "/dev/ttyS0"), 1, "tarvo_ap_open_mino_serial"),
                  TARVO_ERROR_UNKNOWN_ACCESS_PORT);
        CHECK_INT(calls_of(tarvo_ap_open_mock(ap), 1, "tarvo_ap_open_mock"), TARVO_ERROR_UNKNOWN_ACCESS_PORT);
        CHECK_INT(calls_of(tarvo_ap_close(ap), 1, "tarvo_ap_close"), TARVO_ERROR_UNKNOWN_ACCESS_PORT);
        CHECK_INT(calls_of(tarvo_ap_is_open(ap), 1, "tarvo_ap_is_open"), 0);
        CHECK_INT(last_code, TARVO_ERROR_UNKNOWN_ACCESS_PORT);
        CHECK_INT(calls_of(tarvo_ap_set_keyring(ap, 1), 1, "tarvo_ap_set_keyring"), TARVO_ERROR_UNKNOWN_ACCESS_PORT);
        CHECK_INT(calls_of(tarvo_ap_set_data_sec(ap, setting), 1, "tarvo_ap_set_data_sec"),
                  TARVO_ERROR_UNKNOWN_ACCESS_PORT);
        CHECK_INT(calls_of(tarvo_ap_get_data_sec(ap, &setting), 1, "tarvo_ap_get_data_sec"),
                  TARVO_ERROR_UNKNOWN_ACCESS_PORT);
        CHECK_INT(calls_of(tarvo_ap_set_data_sec_own_seq_num(ap, sequence_number), 1, "own sequence number"),
                  TARVO_ERROR_UNKNOWN_ACCESS_PORT);
        CHECK_INT(calls_of(tarvo_ap_set_data_sec_device_seq_num(ap, 0x1105, sequence_number), 1,
                           "device sequence number"),
                  TARVO_ERROR_UNKNOWN_ACCESS_PORT);
        /* Releasing an unknown handle is no failure. */
        CHECK_INT(calls_of(tarvo_ap_release(ap), 0, "tarvo_ap_release"), 0);
    }
    /* The text kept for this code belongs to the last failing call, made with the released handle.
       The release that ended the round did not replace it. */
    CHECK_STR(text_of(TARVO_ERROR_UNKNOWN_ACCESS_PORT), unknown_handle_text("access-port", released));
}

static void what_this_build_does_not_provide(void)
{
    static const uint8_t sequence_number[6] = {1, 2, 3, 4, 5, 6};
    data_sec_t setting;
    const int32_t ap = tarvo_ap_create();
    /* The fill is a marker: the failed read further down must leave all bytes at 0xAB. */
    memset(&setting, 0xAB, sizeof setting);
    CHECK_INT(sizeof(data_sec_t), 4);
    CHECK_INT(tarvo_ap_open_mock(ap), TARVO_OK);
    callback_calls = 0;

    /* The same call with an unknown handle reports the handle, so the handle is looked up before
       the port type is refused. */
    CHECK_INT(calls_of(tarvo_ap_open_serial_ft12(ap, "/dev/ttyS0"), 1, "tarvo_ap_open_serial_ft12"), 4099);
    CHECK_STR(text_of(4099), "The port type is not supported: Error: FT1.2 Serial is not enabled in this build");
    /* The null name makes no difference: the missing port type is reported ahead of it. */
    CHECK_INT(calls_of(tarvo_ap_open_mino_serial(ap, NULL), 1, "tarvo_ap_open_mino_serial"), 4099);
    CHECK_STR(text_of(4099), "The port type is not supported: Error: MinoSerial is not enabled in this build");

    CHECK_INT(calls_of(tarvo_ap_set_data_sec(ap, setting), 1, "tarvo_ap_set_data_sec"), TARVO_ERROR_LIBRARY);
    CHECK_STR(text_of(TARVO_ERROR_LIBRARY),
              "Exception: Error: KNXnet/IP and KNX data security are not enabled in this build");
    CHECK_INT(calls_of(tarvo_ap_set_keyring(ap, 3), 1, "tarvo_ap_set_keyring"), TARVO_ERROR_LIBRARY);
    CHECK_INT(calls_of(tarvo_ap_get_data_sec(ap, &setting), 1, "tarvo_ap_get_data_sec"), TARVO_ERROR_LIBRARY);
    CHECK(host_bytes_all(&setting, sizeof setting, 0xAB)); /* nothing written */

    /* On a known handle these two return their code without the error callback, hence the count of
       0. With an unknown handle they do call it once. */
    CHECK_INT(calls_of(tarvo_ap_set_data_sec_own_seq_num(ap, sequence_number), 0, "own sequence number"),
              TARVO_ERROR_NOT_PROVIDED);
    CHECK_INT(calls_of(tarvo_ap_set_data_sec_device_seq_num(ap, 0x1105, NULL), 0, "device sequence number"),
              TARVO_ERROR_NOT_PROVIDED);

    /* None of them touched the open port. */
    CHECK_INT(tarvo_ap_is_open(ap), 1);
    CHECK_INT(tarvo_ap_release(ap), 1);
}

static void handles_count_on(void)
{
    const int32_t first = tarvo_ap_create();
    const int32_t second = tarvo_ap_create();
    /* Only the order is compared, so earlier scenarios may create as many handles as they like. */
    CHECK(first > 0);
    CHECK(second > first);
    CHECK_INT(tarvo_ap_release(first), 1);
    CHECK_INT(tarvo_ap_release(second), 1);
    /* A released handle is not handed out again. */
    CHECK(tarvo_ap_create() > second);
}

int main(void)
{
    int32_t left_open;
    /* This has to come before the scenarios, since their expected counts rest on count_call being
       registered. */
    tarvo_register_error_callback(count_call, NULL);
    the_first_handle_is_1();
    unknown_handles();
    what_this_build_does_not_provide();
    handles_count_on();

    /* Returning from main with a port open: the registry closes it at exit. */
    left_open = tarvo_ap_create();
    CHECK_INT(tarvo_ap_open_mock(left_open), TARVO_OK);
    CHECK_INT(tarvo_ap_is_open(left_open), 1);
    /* With the callback removed, nothing that happens while the process ends can reach count_call. */
    tarvo_register_error_callback(NULL, NULL);
    return host_check_result();
}
