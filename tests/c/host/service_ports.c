/* Service ports as a C host uses them: one without a port, one on a mock port without a
   device, unknown handles, and the layout of the description records. The program returns
   with a service port bound to an open mock port, which the library unbinds at exit. */
#include "tarvo_ap.h"
#include "tarvo_error.h"
#include "tarvo_sp.h"

#include "host_check.h"
#include "host_errors.h"

#include <stdbool.h>
#include <stddef.h>
#include <string.h>

static void the_records_cross_as_laid_out(void)
{
    CHECK_INT(sizeof(property_description_t), 8);
    CHECK_INT(offsetof(property_description_t, property_id), 0);
    CHECK_INT(offsetof(property_description_t, property_index), 1);
    CHECK_INT(offsetof(property_description_t, write_enabled), 2);
    CHECK_INT(offsetof(property_description_t, type), 3);
    CHECK_INT(offsetof(property_description_t, max_elements), 4);
    CHECK_INT(offsetof(property_description_t, read_level), 6);
    CHECK_INT(offsetof(property_description_t, write_level), 7);

    CHECK_INT(sizeof(ext_property_description_t), 14);
    CHECK_INT(offsetof(ext_property_description_t, property_id), 0);
    CHECK_INT(offsetof(ext_property_description_t, property_index), 2);
    CHECK_INT(offsetof(ext_property_description_t, main_dpt), 4);
    CHECK_INT(offsetof(ext_property_description_t, sub_dpt), 6);
    CHECK_INT(offsetof(ext_property_description_t, write_enabled), 8);
    CHECK_INT(offsetof(ext_property_description_t, pdt), 9);
    CHECK_INT(offsetof(ext_property_description_t, max_elements), 10);
    CHECK_INT(offsetof(ext_property_description_t, read_level), 12);
    CHECK_INT(offsetof(ext_property_description_t, write_level), 13);
}

static void an_unbound_service_port(void)
{
    unsigned int number = 99;
    bool used = true;
    uint8_t data[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    uint32_t length = sizeof data;
    const int32_t sp = tarvo_sp_create(0);
    CHECK(sp >= 1);
    CHECK_INT(tarvo_sp_get_response_timeout(sp, &number), TARVO_OK);
    CHECK_INT(number, 0);
    CHECK_INT(tarvo_sp_get_max_apdu_length(sp, &number), TARVO_OK);
    CHECK_INT(number, 15);
    CHECK_INT(tarvo_sp_are_ext_memory_services_used(sp, &used), TARVO_OK);
    CHECK(!used);
    CHECK(!tarvo_sp_is_co(sp));
    CHECK_INT(tarvo_sp_set_co(sp, true), TARVO_OK);
    CHECK(tarvo_sp_is_co(sp));
    CHECK_INT(callback_calls, 0);

    CHECK_INT(tarvo_sp_prop_value_read(sp, 0x1105, 0, 1, 1, 1, data, &length), 8194);
    CHECK_INT(last_code, 8194);
    CHECK_STR(text_of(8194), "Service port not set");
    CHECK_INT(length, sizeof data);
    CHECK_INT(tarvo_sp_release(sp), 1);
    CHECK_INT(tarvo_sp_release(sp), 0);
    callback_calls = 0;
}

static void a_mock_port_without_a_device(void)
{
    uint8_t data[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    uint32_t length = sizeof data;
    property_description_t description;
    const int32_t ap = tarvo_ap_create();
    int32_t sp;
    CHECK_INT(tarvo_ap_open_mock(ap), TARVO_OK);
    sp = tarvo_sp_create(ap);
    CHECK_INT(sp, ap + 1);
    CHECK_INT(tarvo_sp_set_response_timeout(sp, 50), TARVO_OK);
    /* A mock port confirms nothing: the kernel gives up waiting for the telegram's
       confirmation, a library failure without a code of its own at the C interface. */
    CHECK_INT(tarvo_sp_prop_value_read(sp, 0x1105, 0, 1, 1, 1, data, &length), TARVO_ERROR_LIBRARY);
    CHECK_STR(text_of(TARVO_ERROR_LIBRARY), "No confirm from device");
    CHECK_INT(length, sizeof data);
    CHECK(host_bytes_all(data, sizeof data, 0xEE));
    memset(&description, 0xEE, sizeof description);
    CHECK_INT(tarvo_sp_property_description_read(sp, 0x1105, 0, 1, 0, &description), TARVO_ERROR_LIBRARY);
    CHECK(host_bytes_all(&description, sizeof description, 0xEE));
    /* Refused before anything is sent. */
    CHECK_INT(tarvo_sp_prop_value_read(sp, 0x1105, 0, 0, 1, 1, data, &length), 8197);
    CHECK_INT(tarvo_sp_prop_value_read(sp, 0x1105, 0, 1, 1, 1, NULL, &length), TARVO_ERROR_NULL_POINTER);
    CHECK_STR(text_of(TARVO_ERROR_NULL_POINTER), "tarvoAccess exception: Null Pointer: data");
    CHECK_INT(tarvo_sp_release(sp), 1);
    CHECK_INT(tarvo_ap_release(ap), 1);
    callback_calls = 0;
}

static void unknown_handles(void)
{
    static const int32_t handles[] = {-1, 0, 0x7FFFFFF0};
    unsigned int number = 77;
    bool used = true;
    uint8_t code = 0xEE;
    uint8_t data[2] = {0xEE, 0xEE};
    uint32_t length = sizeof data;
    size_t i;
    for (i = 0; i < sizeof handles / sizeof handles[0]; ++i)
    {
        const int32_t sp = handles[i];
        CHECK_INT(tarvo_sp_set_response_timeout(sp, 5), TARVO_ERROR_UNKNOWN_SERVICE_PORT);
        CHECK_INT(tarvo_sp_get_response_timeout(sp, &number), TARVO_ERROR_UNKNOWN_SERVICE_PORT);
        CHECK_INT(tarvo_sp_set_max_apdu_length(sp, 50), TARVO_ERROR_UNKNOWN_SERVICE_PORT);
        CHECK_INT(tarvo_sp_are_ext_memory_services_used(sp, &used), TARVO_ERROR_UNKNOWN_SERVICE_PORT);
        CHECK_INT(tarvo_sp_prop_value_read(sp, 0x1105, 0, 1, 1, 1, data, &length), TARVO_ERROR_UNKNOWN_SERVICE_PORT);
        CHECK_INT(tarvo_sp_ext_function_property_command(sp, 0x1105, 1, 1, 1, NULL, 0, &code, data, &length),
                  TARVO_ERROR_UNKNOWN_SERVICE_PORT);
        CHECK_INT(callback_calls, 6);
        callback_calls = 0;
        CHECK(!tarvo_sp_is_co(sp));
        CHECK_INT(tarvo_sp_release(sp), 0);
        CHECK_INT(callback_calls, 1); /* is_co only */
        callback_calls = 0;
    }
    CHECK_STR(text_of(TARVO_ERROR_UNKNOWN_SERVICE_PORT), "tarvoAccess exception");
    CHECK_INT(number, 77);
    CHECK(used);
    CHECK_INT(code, 0xEE);
    CHECK(host_bytes_all(data, sizeof data, 0xEE));
    CHECK_INT(length, sizeof data);
}

int main(void)
{
    tarvo_register_error_callback(count_call, NULL);
    the_records_cross_as_laid_out();
    an_unbound_service_port();
    a_mock_port_without_a_device();
    unknown_handles();
    tarvo_register_error_callback(NULL, NULL);
    {
        const int32_t ap = tarvo_ap_create();
        CHECK_INT(tarvo_ap_open_mock(ap), TARVO_OK);
        CHECK(tarvo_sp_create(ap) > ap);
    }
    return host_check_result();
}
