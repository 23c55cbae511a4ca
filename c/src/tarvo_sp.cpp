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

int32_t tarvo_sp_device_descriptor_type0_read(int32_t sp, uint16_t ind_addr, uint16_t* mask_version)
{
    return Boundary::status([=] { return Holder::lookup(sp)->deviceDescriptorType0Read(ind_addr, mask_version); });
}

int32_t tarvo_sp_device_descriptor_type2_read(int32_t sp, uint16_t ind_addr, device_descriptor_type2_t* descriptor)
{
    return Boundary::status([=] { return Holder::lookup(sp)->deviceDescriptorType2Read(ind_addr, descriptor); });
}

int32_t tarvo_sp_restart_device_type0(int32_t sp, uint16_t ind_addr)
{
    return Boundary::status([=] { return Holder::lookup(sp)->restartDeviceType0(ind_addr); });
}

int32_t tarvo_sp_restart_device_type1(int32_t sp, uint16_t ind_addr, uint8_t erase_code, uint8_t channel_number,
                                      uint8_t* error_code, uint16_t* process_time)
{
    return Boundary::status([=] {
        return Holder::lookup(sp)->restartDeviceType1(ind_addr, erase_code, channel_number, error_code, process_time);
    });
}

int32_t tarvo_is_ind_addr_free(int32_t sp, uint16_t ind_addr, bool* is_free)
{
    return Boundary::status([=] { return Holder::lookup(sp)->is_ind_addr_free(ind_addr, is_free); });
}

int32_t tarvo_sp_ind_addr_prog_mode_read(int32_t sp, uint32_t wait_time, uint16_t* addresses, uint32_t* count)
{
    return Boundary::status(
        [=] { return Holder::lookup(sp)->individualAddressProgModeRead(wait_time, addresses, count); });
}

int32_t tarvo_sp_ind_addr_prog_mode_write(int32_t sp, uint16_t new_ind_addr)
{
    return Boundary::status([=] { return Holder::lookup(sp)->individualAddressProgModeWrite(new_ind_addr); });
}

int32_t tarvo_sp_ind_addr_sn_read(int32_t sp, const uint8_t* serial_number, uint16_t* ind_addr)
{
    return Boundary::status(
        [=] { return Holder::lookup(sp)->individualAddressSerialNumberRead(serial_number, ind_addr); });
}

int32_t tarvo_sp_ind_addr_sn_write(int32_t sp, const uint8_t* serial_number, uint16_t new_ind_addr)
{
    return Boundary::status(
        [=] { return Holder::lookup(sp)->individualAddressSerialNumberWrite(serial_number, new_ind_addr); });
}

int32_t tarvo_sp_network_param_write_broadcast(int32_t sp, uint16_t object_type, uint8_t property_id,
                                               const uint8_t* value, uint32_t value_length)
{
    return Boundary::status([=] {
        return Holder::lookup(sp)->networkParameterWriteBroadcast(false, object_type, property_id, value, value_length);
    });
}

int32_t tarvo_sp_network_param_write_systembroadcast(int32_t sp, uint16_t object_type, uint8_t property_id,
                                                     const uint8_t* value, uint32_t value_length)
{
    return Boundary::status([=] {
        return Holder::lookup(sp)->networkParameterWriteBroadcast(true, object_type, property_id, value, value_length);
    });
}

int32_t tarvo_sp_system_network_param_write(int32_t sp, uint16_t object_type, uint16_t property_id,
                                            const uint8_t* value, uint32_t value_length)
{
    return Boundary::status([=] {
        return Holder::lookup(sp)->systemNetworkParameterWrite(object_type, property_id, value, value_length);
    });
}

int32_t tarvo_sp_system_network_param_read(int32_t sp, uint16_t object_type, uint16_t property_id,
                                           const uint8_t* test_info, uint32_t test_info_length, uint32_t wait_time,
                                           system_network_param_read_t* records, uint32_t* count)
{
    return Boundary::status([=] {
        return Holder::lookup(sp)->systemNetworkParameterRead(object_type, property_id, test_info, test_info_length,
                                                              wait_time, records, count);
    });
}

int32_t tarvo_sp_domain_addr_prog_mode_read(int32_t sp, uint32_t wait_time, domain_addr_prog_mode_read_t* records,
                                            uint32_t* count)
{
    return Boundary::status([=] { return Holder::lookup(sp)->domainAddressProgModeRead(wait_time, records, count); });
}

int32_t tarvo_sp_domain_addr_prog_mode_write(int32_t sp, const uint8_t* domain_address)
{
    return Boundary::status([=] { return Holder::lookup(sp)->domainAddressProgModeWrite(domain_address); });
}

int32_t tarvo_sp_domain_addr_sn_read(int32_t sp, const uint8_t* serial_number, uint16_t* ind_addr,
                                     uint8_t* domain_address)
{
    return Boundary::status([=] {
        return Holder::lookup(sp)->domainAddressSerialNumberRead(serial_number, ind_addr, domain_address);
    });
}

int32_t tarvo_sp_domain_addr_sn_write(int32_t sp, const uint8_t* serial_number, const uint8_t* domain_address)
{
    return Boundary::status(
        [=] { return Holder::lookup(sp)->domainAddressSerialNumberWrite(serial_number, domain_address); });
}

// Memory, authorisation and keys

int32_t tarvo_sp_memory_read(int32_t sp, uint16_t ind_addr, uint16_t memory_address, uint8_t count, uint8_t* data,
                             uint32_t* data_length)
{
    return Boundary::status(
        [=] { return Holder::lookup(sp)->memoryRead(ind_addr, memory_address, count, data, data_length); });
}

int32_t tarvo_sp_memory_write(int32_t sp, uint16_t ind_addr, uint16_t memory_address, const uint8_t* data,
                              uint32_t data_length)
{
    return Boundary::status(
        [=] { return Holder::lookup(sp)->memoryWrite(ind_addr, memory_address, data, data_length); });
}

int32_t tarvo_sp_memory_write_without_verify(int32_t sp, uint16_t ind_addr, uint16_t memory_address,
                                             const uint8_t* data, uint32_t data_length, uint8_t* read_back,
                                             uint32_t* read_back_length)
{
    return Boundary::status([=] {
        return Holder::lookup(sp)->memoryWriteWithoutVerify(ind_addr, memory_address, data, data_length, read_back,
                                                            read_back_length);
    });
}

int32_t tarvo_sp_user_memory_read(int32_t sp, uint16_t ind_addr, uint32_t memory_address, uint8_t count, uint8_t* data,
                                  uint32_t* data_length)
{
    return Boundary::status(
        [=] { return Holder::lookup(sp)->userMemoryRead(ind_addr, memory_address, count, data, data_length); });
}

int32_t tarvo_sp_user_memory_write(int32_t sp, uint16_t ind_addr, uint32_t memory_address, const uint8_t* data,
                                   uint32_t data_length)
{
    return Boundary::status(
        [=] { return Holder::lookup(sp)->userMemoryWrite(ind_addr, memory_address, data, data_length); });
}

int32_t tarvo_sp_user_memory_write_without_verify(int32_t sp, uint16_t ind_addr, uint32_t memory_address,
                                                  const uint8_t* data, uint32_t data_length, uint8_t* read_back,
                                                  uint32_t* read_back_length)
{
    return Boundary::status([=] {
        return Holder::lookup(sp)->userMemoryWriteWithoutVerify(ind_addr, memory_address, data, data_length,
                                                                read_back, read_back_length);
    });
}

int32_t tarvo_sp_ext_memory_read(int32_t sp, uint16_t ind_addr, uint32_t memory_address, uint8_t count, uint8_t* data,
                                 uint32_t* data_length)
{
    return Boundary::status(
        [=] { return Holder::lookup(sp)->extendedMemoryRead(ind_addr, memory_address, count, data, data_length); });
}

int32_t tarvo_sp_ext_memory_write(int32_t sp, uint16_t ind_addr, uint32_t memory_address, const uint8_t* data,
                                  uint32_t data_length)
{
    return Boundary::status(
        [=] { return Holder::lookup(sp)->extendedMemoryWrite(ind_addr, memory_address, data, data_length); });
}

int32_t tarvo_sp_memory_block_read(int32_t sp, uint16_t ind_addr, uint32_t* memory_address, uint8_t count,
                                   uint8_t* data, uint32_t* data_length)
{
    return Boundary::status(
        [=] { return Holder::lookup(sp)->memoryBlockRead(ind_addr, memory_address, count, data, data_length); });
}

int32_t tarvo_sp_memory_block_write(int32_t sp, uint16_t ind_addr, uint32_t memory_address, const uint8_t* data,
                                    uint32_t data_length)
{
    return Boundary::status(
        [=] { return Holder::lookup(sp)->memoryBlockWrite(ind_addr, memory_address, data, data_length); });
}

int32_t tarvo_sp_authorize_request(int32_t sp, uint16_t ind_addr, uint32_t key, uint8_t* level)
{
    return Boundary::status([=] { return Holder::lookup(sp)->authorize_request(ind_addr, key, level); });
}

int32_t tarvo_sp_key_write(int32_t sp, uint16_t ind_addr, uint8_t* level, uint32_t key)
{
    return Boundary::status([=] { return Holder::lookup(sp)->key_write(ind_addr, level, key); });
}

// Load state and programming mode

using Facade = VanticServicePort;

/// The additional information of a load event sent without any.
static const uint8_t NoAdditionalInformation[9] = {};

int32_t tarvo_sp_load_state_read(int32_t sp, uint16_t ind_addr, uint8_t object_index, uint8_t* load_state)
{
    return Boundary::status([=] { return Holder::lookup(sp)->load_state_read(ind_addr, object_index, load_state); });
}

int32_t tarvo_sp_load_state_write(int32_t sp, uint16_t ind_addr, uint8_t object_index, uint8_t load_event,
                                  uint8_t* load_state)
{
    return Boundary::status([=] {
        return Holder::lookup(sp)->load_state_write(ind_addr, object_index, load_event, NoAdditionalInformation,
                                                    load_state);
    });
}

int32_t tarvo_sp_load_state_write_ex(int32_t sp, uint16_t ind_addr, uint8_t object_index, uint8_t load_event,
                                     const uint8_t* additional_info, uint8_t* load_state)
{
    return Boundary::status([=] {
        return Holder::lookup(sp)->load_state_write(ind_addr, object_index, load_event, additional_info, load_state);
    });
}

int32_t tarvo_sp_read_prog_mode(int32_t sp, uint16_t ind_addr, bool* prog_mode)
{
    return Boundary::status(
        [=] { return Holder::lookup(sp)->readProgMode(ind_addr, prog_mode, Facade::RealisationByMaskVersion); });
}

int32_t tarvo_sp_read_prog_mode_property_based(int32_t sp, uint16_t ind_addr, bool* prog_mode)
{
    return Boundary::status(
        [=] { return Holder::lookup(sp)->readProgMode(ind_addr, prog_mode, Facade::RealisationPropertyBased); });
}

int32_t tarvo_sp_read_prog_mode_memory_mapped(int32_t sp, uint16_t ind_addr, bool* prog_mode)
{
    return Boundary::status(
        [=] { return Holder::lookup(sp)->readProgMode(ind_addr, prog_mode, Facade::RealisationMemoryMapped); });
}

int32_t tarvo_sp_read_prog_mode_mask_based(int32_t sp, uint16_t ind_addr, uint16_t mask_version, bool* prog_mode)
{
    return Boundary::status(
        [=] { return Holder::lookup(sp)->readProgMode(ind_addr, prog_mode, Facade::realisationTypeOf(mask_version)); });
}

int32_t tarvo_sp_switch_prog_mode(int32_t sp, uint16_t ind_addr, bool enable)
{
    return Boundary::status(
        [=] { return Holder::lookup(sp)->switchProgMode(ind_addr, enable, Facade::RealisationByMaskVersion); });
}

int32_t tarvo_sp_switch_prog_mode_property_based(int32_t sp, uint16_t ind_addr, bool enable)
{
    return Boundary::status(
        [=] { return Holder::lookup(sp)->switchProgMode(ind_addr, enable, Facade::RealisationPropertyBased); });
}

int32_t tarvo_sp_switch_prog_mode_memory_mapped(int32_t sp, uint16_t ind_addr, bool enable)
{
    return Boundary::status(
        [=] { return Holder::lookup(sp)->switchProgMode(ind_addr, enable, Facade::RealisationMemoryMapped); });
}

int32_t tarvo_sp_switch_prog_mode_mask_based(int32_t sp, uint16_t ind_addr, uint16_t mask_version, bool enable)
{
    return Boundary::status(
        [=] { return Holder::lookup(sp)->switchProgMode(ind_addr, enable, Facade::realisationTypeOf(mask_version)); });
}
