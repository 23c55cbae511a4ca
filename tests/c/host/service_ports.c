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

/* Pins the size of both records and the offset of each field, because a host reads these bytes
   with its own declaration of the struct. A field that is moved, widened or inserted makes a check
   fail here before a host reads the wrong byte. In the short record max_elements starts at 4 and
   read_level at 6, so it has two bytes, and write_level at 7 ends the record at 8. */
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

    /* The extended record has two-byte slots for the property id and index, so no later field
       keeps its offset from the short record: write_enabled moves from 2 to 8 and max_elements
       from 4 to 10. The two structs can't be cast to each other. */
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

/* A service port made with 0 in place of an access port has a valid handle and keeps its settings.
   Only the call that needs the bus fails, with 8194. The test expects the error counter at zero on
   entry and sets it back to zero on leaving. */
static void an_unbound_service_port(void)
{
    /* Both start with values that differ from the expected defaults, so a getter that returns
       TARVO_OK without writing its result is noticed. */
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
    /* The getters and setters above succeeded, and a successful call must not reach the error
       callback. */
    CHECK_INT(callback_calls, 0);

    /* The handle is known, so the failure is 8194 and not TARVO_ERROR_UNKNOWN_SERVICE_PORT. The
       length still holds the 4 that went in, so after a failure a host can't take it for a count
       of bytes received. */
    CHECK_INT(tarvo_sp_prop_value_read(sp, 0x1105, 0, 1, 1, 1, data, &length), 8194);
    CHECK_INT(last_code, 8194);
    CHECK_STR(text_of(8194), "Service port not set");
    CHECK_INT(length, sizeof data);
    CHECK_INT(tarvo_sp_release(sp), 1);
    /* The first release uses up the handle and returns 1; a second one finds nothing and returns
       0. */
    CHECK_INT(tarvo_sp_release(sp), 0);
    /* The failed read raised the counter, and later tests compare it with exact numbers. */
    callback_calls = 0;
}

/* The port is open here, so calls get past the 8194 check and fail later, while sending or on
   their arguments. Each failure must leave the caller's buffers as they were. */
static void a_mock_port_without_a_device(void)
{
    uint8_t data[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    uint32_t length = sizeof data;
    property_description_t description;
    const int32_t ap = tarvo_ap_create();
    int32_t sp;
    CHECK_INT(tarvo_ap_open_mock(ap), TARVO_OK);
    sp = tarvo_sp_create(ap);
    /* Access ports and service ports draw their handles from one sequence, so the service port
       created next gets the following number. Creating another port between the two would break
       this check. */
    CHECK_INT(sp, ap + 1);
    CHECK_INT(tarvo_sp_set_response_timeout(sp, 50), TARVO_OK);
    /* A mock port confirms nothing: the kernel gives up waiting for the telegram's
       confirmation, a library failure without a code of its own at the C interface. */
    CHECK_INT(tarvo_sp_prop_value_read(sp, 0x1105, 0, 1, 1, 1, data, &length), TARVO_ERROR_LIBRARY);
    CHECK_STR(text_of(TARVO_ERROR_LIBRARY), "No confirm from device");
    CHECK_INT(length, sizeof data);
    CHECK(host_bytes_all(data, sizeof data, 0xEE));
    /* Filling the whole record lets the check after the call find even a single byte written by a
       failed read. */
    memset(&description, 0xEE, sizeof description);
    CHECK_INT(tarvo_sp_property_description_read(sp, 0x1105, 0, 1, 0, &description), TARVO_ERROR_LIBRARY);
    CHECK(host_bytes_all(&description, sizeof description, 0xEE));
    /* Refused before anything is sent. */
    CHECK_INT(tarvo_sp_prop_value_read(sp, 0x1105, 0, 0, 1, 1, data, &length), 8197);
    CHECK_INT(tarvo_sp_prop_value_read(sp, 0x1105, 0, 1, 1, 1, NULL, &length), TARVO_ERROR_NULL_POINTER);
    /* The text names the parameter that was null, which the code alone does not tell. */
    CHECK_STR(text_of(TARVO_ERROR_NULL_POINTER), "tarvoAccess exception: Null Pointer: data");
    CHECK_INT(tarvo_sp_release(sp), 1);
    CHECK_INT(tarvo_ap_release(ap), 1);
    callback_calls = 0;
}

/* Calls with handles that name no service port must return the error code, report it once through
   the callback and write no output. The outputs are set once before the loop and checked once
   after it, so a write in any of the three rounds shows. */
static void unknown_handles(void)
{
    /* A negative number, the 0 that stands for no access port when a service port is created, and
       a value close to the int32_t maximum, far above the handles this program creates. */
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
        /* One report for each of the six calls above; a call added to this group must raise the
           number too. */
        CHECK_INT(callback_calls, 6);
        callback_calls = 0;
        /* This function returns the flag itself and has no room for an error code, so false can
           also mean an unknown handle. Only the callback tells the two apart. */
        CHECK(!tarvo_sp_is_co(sp));
        /* Releasing an unknown handle is not reported as an error; the 0 it returns is the only
           sign. */
        CHECK_INT(tarvo_sp_release(sp), 0);
        CHECK_INT(callback_calls, 1); /* is_co only */
        callback_calls = 0;
    }
    /* The loop ended with handles[2], so the last text reported names that handle. */
    CHECK_STR(text_of(TARVO_ERROR_UNKNOWN_SERVICE_PORT), unknown_handle_text("service-port", handles[2]));
    CHECK_INT(number, 77);
    CHECK(used);
    CHECK_INT(code, 0xEE);
    CHECK(host_bytes_all(data, sizeof data, 0xEE));
    CHECK_INT(length, sizeof data);
}

/* Device descriptors, restarts, addresses and network parameters: the records' layout, and unknown
   handles refused by every function. */
static void the_address_records_cross_as_laid_out(void)
{
    /* From offset 6 the record holds four pairs of channel count and code, each 4 bytes long:
       counts at 6, 10, 14 and 18, codes two bytes after each. The last code starts at 20 and ends
       the record at 22, without padding. */
    CHECK_INT(sizeof(device_descriptor_type2_t), 22);
    CHECK_INT(offsetof(device_descriptor_type2_t, manufacturer), 0);
    CHECK_INT(offsetof(device_descriptor_type2_t, application_id), 2);
    CHECK_INT(offsetof(device_descriptor_type2_t, application_version), 4);
    CHECK_INT(offsetof(device_descriptor_type2_t, management_profile), 5);
    CHECK_INT(offsetof(device_descriptor_type2_t, channel_count_a), 6);
    CHECK_INT(offsetof(device_descriptor_type2_t, channel_code_a), 8);
    CHECK_INT(offsetof(device_descriptor_type2_t, channel_count_b), 10);
    CHECK_INT(offsetof(device_descriptor_type2_t, channel_code_b), 12);
    CHECK_INT(offsetof(device_descriptor_type2_t, channel_count_c), 14);
    CHECK_INT(offsetof(device_descriptor_type2_t, channel_code_c), 16);
    CHECK_INT(offsetof(device_descriptor_type2_t, channel_count_d), 18);
    CHECK_INT(offsetof(device_descriptor_type2_t, channel_code_d), 20);

    /* An address of 2 bytes and two arrays of 6 add up to 14, so nothing is padded. */
    CHECK_INT(sizeof(domain_addr_prog_mode_read_t), 14);
    CHECK_INT(offsetof(domain_addr_prog_mode_read_t, individual_address), 0);
    CHECK_INT(offsetof(domain_addr_prog_mode_read_t, serial_number), 2);
    CHECK_INT(offsetof(domain_addr_prog_mode_read_t, domain_address), 8);
    /* The null pointer is never followed: sizeof only takes the type of its operand. */
    CHECK_INT(sizeof(((domain_addr_prog_mode_read_t*)0)->serial_number), 6);
    CHECK_INT(sizeof(((domain_addr_prog_mode_read_t*)0)->domain_address), 6);

    /* The 2 address bytes and 10 data bytes put result_length at 12, already a multiple of 4, and
       its 4 bytes end the record at 16. */
    CHECK_INT(sizeof(system_network_param_read_t), 16);
    CHECK_INT(offsetof(system_network_param_read_t, individual_address), 0);
    CHECK_INT(offsetof(system_network_param_read_t, test_info_and_results), 2);
    CHECK_INT(sizeof(((system_network_param_read_t*)0)->test_info_and_results), 10);
    CHECK_INT(offsetof(system_network_param_read_t, result_length), 12);
}

/* The same rule as in unknown_handles, for the functions on descriptors, restarts, addresses and
   network parameters. Several calls share one output variable, so a failed check after the loop
   shows that some call wrote to it, but not which one. */
static void unknown_handles_of_the_address_functions(void)
{
    static const int32_t handles[] = {-1, 0, 0x7FFFFFF0};
    /* Passed as serial number, as domain address and as parameter data alike; the content plays no
       part, since the handle is refused. */
    static const uint8_t six[6] = {0, 1, 0, 0, 0x11, 0x05};
    uint16_t address = 0xEEEE;
    uint16_t addresses[2] = {0xEEEE, 0xEEEE};
    uint8_t domain[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    domain_addr_prog_mode_read_t domains[1];
    system_network_param_read_t parameters[1];
    uint32_t count = 1;
    /* Starts as true and must stay so: after a failed call the flag still holds what the host put
       there and says nothing about the address. */
    bool is_free = true;
    uint8_t error_code = 0xEE;
    device_descriptor_type2_t descriptor;
    size_t i;
    memset(&descriptor, 0xEE, sizeof descriptor);
    memset(domains, 0xEE, sizeof domains);
    memset(parameters, 0xEE, sizeof parameters);
    for (i = 0; i < sizeof handles / sizeof handles[0]; ++i)
    {
        const int32_t sp = handles[i];
        CHECK_INT(tarvo_sp_device_descriptor_type0_read(sp, 0x1105, &address), TARVO_ERROR_UNKNOWN_SERVICE_PORT);
        CHECK_INT(tarvo_sp_device_descriptor_type2_read(sp, 0x1105, &descriptor), TARVO_ERROR_UNKNOWN_SERVICE_PORT);
        CHECK_INT(tarvo_sp_restart_device_type0(sp, 0x1105), TARVO_ERROR_UNKNOWN_SERVICE_PORT);
        CHECK_INT(tarvo_sp_restart_device_type1(sp, 0x1105, 1, 0, &error_code, &address),
                  TARVO_ERROR_UNKNOWN_SERVICE_PORT);
        CHECK_INT(tarvo_is_ind_addr_free(sp, 0x1105, &is_free), TARVO_ERROR_UNKNOWN_SERVICE_PORT);
        CHECK_INT(tarvo_sp_ind_addr_prog_mode_read(sp, 10, addresses, &count), TARVO_ERROR_UNKNOWN_SERVICE_PORT);
        CHECK_INT(tarvo_sp_ind_addr_prog_mode_write(sp, 0x1105), TARVO_ERROR_UNKNOWN_SERVICE_PORT);
        CHECK_INT(tarvo_sp_ind_addr_sn_read(sp, six, &address), TARVO_ERROR_UNKNOWN_SERVICE_PORT);
        CHECK_INT(tarvo_sp_ind_addr_sn_write(sp, six, 0x1105), TARVO_ERROR_UNKNOWN_SERVICE_PORT);
        CHECK_INT(tarvo_sp_network_param_write_broadcast(sp, 11, 1, six, 1), TARVO_ERROR_UNKNOWN_SERVICE_PORT);
        CHECK_INT(tarvo_sp_network_param_write_systembroadcast(sp, 11, 1, six, 1), TARVO_ERROR_UNKNOWN_SERVICE_PORT);
        CHECK_INT(tarvo_sp_system_network_param_write(sp, 11, 1, six, 1), TARVO_ERROR_UNKNOWN_SERVICE_PORT);
        CHECK_INT(tarvo_sp_system_network_param_read(sp, 11, 1, six, 1, 10, parameters, &count),
                  TARVO_ERROR_UNKNOWN_SERVICE_PORT);
        CHECK_INT(tarvo_sp_domain_addr_prog_mode_read(sp, 10, domains, &count), TARVO_ERROR_UNKNOWN_SERVICE_PORT);
        CHECK_INT(tarvo_sp_domain_addr_prog_mode_write(sp, six), TARVO_ERROR_UNKNOWN_SERVICE_PORT);
        CHECK_INT(tarvo_sp_domain_addr_sn_read(sp, six, &address, domain), TARVO_ERROR_UNKNOWN_SERVICE_PORT);
        /* Here domain is an input, while the call before has it as an output; it still holds the
           0xEE bytes. */
        CHECK_INT(tarvo_sp_domain_addr_sn_write(sp, six, domain), TARVO_ERROR_UNKNOWN_SERVICE_PORT);
        /* One report for each of the 17 calls in this round, so the number must follow when a call
           is added or removed. */
        CHECK_INT(callback_calls, 17);
        callback_calls = 0;
    }
    CHECK_INT(address, 0xEEEE);
    CHECK(is_free);
    CHECK_INT(error_code, 0xEE);
    CHECK(host_bytes_all(&descriptor, sizeof descriptor, 0xEE));
    CHECK_INT(count, 1);
    CHECK(host_bytes_all(addresses, sizeof addresses, 0xEE));
    CHECK(host_bytes_all(domain, sizeof domain, 0xEE));
    CHECK(host_bytes_all(domains, sizeof domains, 0xEE));
    CHECK(host_bytes_all(parameters, sizeof parameters, 0xEE));
}

/* Memory, authorisation and keys: what a host meets before anything reaches a device. */
static void memory_and_keys_without_a_device(void)
{
    static const uint8_t data[2] = {0x01, 0x02};
    uint8_t buffer[2] = {0xEE, 0xEE};
    uint32_t length = sizeof buffer;
    uint32_t address = 0x0100;
    uint8_t level = 255;
    const int32_t sp = tarvo_sp_create(0);
    /* A write on a service port without an access port fails with the same 8194 as a read. */
    CHECK_INT(tarvo_sp_memory_write(sp, 0x1105, 0x0100, data, sizeof data), 8194);
    /* This port has no access port either, yet the null pointer is what gets reported: the
       argument is checked before the port. */
    CHECK_INT(tarvo_sp_key_write(sp, 0x1105, NULL, 0x11223344), TARVO_ERROR_NULL_POINTER);
    CHECK_STR(text_of(TARVO_ERROR_NULL_POINTER), "tarvoAccess exception: Null Pointer: level");
    /* From here on sp is a handle that was valid once. The calls below must fail as unknown, no
       longer with 8194, and leave level, address, length and buffer alone. */
    CHECK_INT(tarvo_sp_release(sp), 1);
    CHECK_INT(tarvo_sp_authorize_request(sp, 0x1105, 0x11223344, &level), TARVO_ERROR_UNKNOWN_SERVICE_PORT);
    CHECK_INT(tarvo_sp_memory_block_read(sp, 0x1105, &address, 2, buffer, &length), TARVO_ERROR_UNKNOWN_SERVICE_PORT);
    CHECK_INT(tarvo_sp_user_memory_write_without_verify(sp, 0x1105, 0x10000, data, sizeof data, buffer, &length),
              TARVO_ERROR_UNKNOWN_SERVICE_PORT);
    CHECK_INT(level, 255);
    CHECK_INT(address, 0x0100);
    CHECK_INT(length, sizeof buffer);
    CHECK(host_bytes_all(buffer, sizeof buffer, 0xEE));
    callback_calls = 0;
}

int main(void)
{
    /* Registered before the first test, because the tests read the counter, code and texts that
       this callback records. They share that state, so each test that causes errors must leave the
       counter at zero for the next. */
    tarvo_register_error_callback(count_call, NULL);
    the_records_cross_as_laid_out();
    an_unbound_service_port();
    a_mock_port_without_a_device();
    unknown_handles();
    the_address_records_cross_as_laid_out();
    unknown_handles_of_the_address_functions();
    memory_and_keys_without_a_device();
    tarvo_register_error_callback(NULL, NULL);
    {
        /* Neither handle is released, on purpose: a release added here would remove the case of a
           port still bound when the program ends. */
        const int32_t ap = tarvo_ap_create();
        CHECK_INT(tarvo_ap_open_mock(ap), TARVO_OK);
        CHECK(tarvo_sp_create(ap) > ap);
    }
    return host_check_result();
}
