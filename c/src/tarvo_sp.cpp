// The service-port functions of the C interface: handles, settings, and the device-management
// operations, each one facade method behind its handle.
#include "tarvo_sp.h"

#include "VanticBoundary.h"
#include "VanticServicePort.h"
#include "VanticServicePortHolder.h"

using Boundary = VanticBoundary;
using Holder = VanticServicePortHolder;

int32_t tarvo_sp_create(int32_t ap)
{
    return Boundary::value(-1, [=] { return Holder::instance().create(ap); });
}

int32_t tarvo_sp_release(int32_t sp)
{
    return Boundary::value(0, [=] { return Holder::instance().erase(sp); });
}

int32_t tarvo_sp_set_response_timeout(int32_t sp, unsigned int timeout)
{
    return Boundary::status([=] { return Holder::lookup(sp)->setResponseTimeout(timeout); });
}

int32_t tarvo_sp_get_response_timeout(int32_t sp, unsigned int* timeout)
{
    return Boundary::status([=] { return Holder::lookup(sp)->getResponseTimeout(timeout); });
}

int32_t tarvo_sp_set_co(int32_t sp, bool connection_oriented)
{
    return Boundary::status([=] { return Holder::lookup(sp)->setConnectionOriented(connection_oriented); });
}

bool tarvo_sp_is_co(int32_t sp)
{
    return Boundary::value(false, [=] { return Holder::lookup(sp)->isConnectionOriented(); });
}

int32_t tarvo_sp_set_max_apdu_length(int32_t sp, unsigned int length)
{
    return Boundary::status([=] { return Holder::lookup(sp)->setMaxApduLength(length); });
}

int32_t tarvo_sp_get_max_apdu_length(int32_t sp, unsigned int* length)
{
    return Boundary::status([=] { return Holder::lookup(sp)->getMaxApduLength(length); });
}

int32_t tarvo_sp_set_ext_memory_services_used(int32_t sp, bool used)
{
    return Boundary::status([=] { return Holder::lookup(sp)->setMemoryServicesUsed(used); });
}

int32_t tarvo_sp_are_ext_memory_services_used(int32_t sp, bool* used)
{
    return Boundary::status([=] { return Holder::lookup(sp)->areMemoryServicesUsed(used); });
}

int32_t tarvo_sp_property_description_read(int32_t sp, uint16_t ind_addr, uint8_t object_index, uint8_t property_id,
                                           uint8_t property_index, property_description_t* description)
{
    return Boundary::status([=] {
        return Holder::lookup(sp)->propertyDescriptionRead(ind_addr, object_index, property_id, property_index,
                                                           description);
    });
}

int32_t tarvo_sp_prop_value_read(int32_t sp, uint16_t ind_addr, uint8_t object_index, uint8_t property_id,
                                 uint8_t number_of_elements, uint16_t start_index, uint8_t* data,
                                 uint32_t* data_length)
{
    return Boundary::status([=] {
        return Holder::lookup(sp)->propertyValueRead(ind_addr, object_index, property_id, number_of_elements,
                                                     start_index, data, data_length);
    });
}

int32_t tarvo_sp_prop_value_write(int32_t sp, uint16_t ind_addr, uint8_t object_index, uint8_t property_id,
                                  uint8_t number_of_elements, uint16_t start_index, const uint8_t* data,
                                  uint32_t data_length)
{
    return Boundary::status([=] {
        return Holder::lookup(sp)->propertyValueWrite(ind_addr, object_index, property_id, number_of_elements,
                                                      start_index, data, data_length);
    });
}

int32_t tarvo_sp_prop_value_write_without_verify(int32_t sp, uint16_t ind_addr, uint8_t object_index,
                                                 uint8_t property_id, uint8_t number_of_elements,
                                                 uint16_t start_index, const uint8_t* data, uint32_t data_length,
                                                 uint8_t* response, uint32_t* response_length)
{
    return Boundary::status([=] {
        return Holder::lookup(sp)->propertyValueWriteWithoutVerify(ind_addr, object_index, property_id,
                                                                   number_of_elements, start_index, data,
                                                                   data_length, response, response_length);
    });
}

int32_t tarvo_sp_function_property_command(int32_t sp, uint16_t ind_addr, uint8_t object_index, uint8_t property_id,
                                           const uint8_t* data, uint32_t data_length, uint8_t* return_code,
                                           uint8_t* response, uint32_t* response_length)
{
    return Boundary::status([=] {
        return Holder::lookup(sp)->functionPropertyCommand(ind_addr, object_index, property_id, data, data_length,
                                                           return_code, response, response_length);
    });
}

int32_t tarvo_sp_function_property_state_read(int32_t sp, uint16_t ind_addr, uint8_t object_index,
                                              uint8_t property_id, const uint8_t* data, uint32_t data_length,
                                              uint8_t* return_code, uint8_t* response, uint32_t* response_length)
{
    return Boundary::status([=] {
        return Holder::lookup(sp)->functionPropertyStateRead(ind_addr, object_index, property_id, data, data_length,
                                                             return_code, response, response_length);
    });
}

int32_t tarvo_sp_ext_prop_description_read(int32_t sp, uint16_t ind_addr, uint16_t object_type,
                                           uint16_t object_instance, uint16_t property_id, uint16_t property_index,
                                           ext_property_description_t* description)
{
    return Boundary::status([=] {
        return Holder::lookup(sp)->extPropertyDescriptionRead(ind_addr, object_type, object_instance, property_id,
                                                              property_index, description);
    });
}

int32_t tarvo_sp_ext_prop_value_read(int32_t sp, uint16_t ind_addr, uint16_t object_type, uint16_t object_instance,
                                     uint16_t property_id, uint8_t number_of_elements, uint16_t start_index,
                                     uint8_t* data, uint32_t* data_length)
{
    return Boundary::status([=] {
        return Holder::lookup(sp)->extPropertyValueRead(ind_addr, object_type, object_instance, property_id,
                                                        number_of_elements, start_index, data, data_length);
    });
}

int32_t tarvo_sp_ext_prop_value_write(int32_t sp, uint16_t ind_addr, uint16_t object_type, uint16_t object_instance,
                                      uint16_t property_id, uint8_t number_of_elements, uint16_t start_index,
                                      const uint8_t* data, uint32_t data_length, uint8_t* return_code)
{
    return Boundary::status([=] {
        return Holder::lookup(sp)->extPropertyValueWrite(ind_addr, object_type, object_instance, property_id,
                                                         number_of_elements, start_index, data, data_length,
                                                         return_code);
    });
}

int32_t tarvo_sp_ext_prop_value_write_uncon(int32_t sp, uint16_t ind_addr, uint16_t object_type,
                                            uint16_t object_instance, uint16_t property_id,
                                            uint8_t number_of_elements, uint16_t start_index, const uint8_t* data,
                                            uint32_t data_length)
{
    return Boundary::status([=] {
        return Holder::lookup(sp)->extPropertyValueWriteUnCon(ind_addr, object_type, object_instance, property_id,
                                                              number_of_elements, start_index, data, data_length);
    });
}

int32_t tarvo_sp_ext_function_property_command(int32_t sp, uint16_t ind_addr, uint16_t object_type,
                                               uint16_t object_instance, uint16_t property_id, const uint8_t* data,
                                               uint32_t data_length, uint8_t* return_code, uint8_t* response,
                                               uint32_t* response_length)
{
    return Boundary::status([=] {
        return Holder::lookup(sp)->extFunctionPropertyCommand(ind_addr, object_type, object_instance, property_id,
                                                              data, data_length, return_code, response,
                                                              response_length);
    });
}

int32_t tarvo_sp_ext_function_property_state_read(int32_t sp, uint16_t ind_addr, uint16_t object_type,
                                                  uint16_t object_instance, uint16_t property_id,
                                                  const uint8_t* data, uint32_t data_length, uint8_t* return_code,
                                                  uint8_t* response, uint32_t* response_length)
{
    return Boundary::status([=] {
        return Holder::lookup(sp)->extFunctionPropertyStateRead(ind_addr, object_type, object_instance, property_id,
                                                                data, data_length, return_code, response,
                                                                response_length);
    });
}
