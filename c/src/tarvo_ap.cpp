// The access-port functions of the C interface: handles, opens and close, data security,
// callbacks and packet trace, traffic, telegram inspection, the EMI1-to-cEMI utility, the
// port's settings and the local device management of the interface.
#include "tarvo_ap.h"

#include "VanticAccess.h"
#include "VanticAccessHolder.h"
#include "VanticBoundary.h"
#include "VanticUtils.h"

using Boundary = VanticBoundary;
using Holder = VanticAccessHolder;

// Passes -1 for failure, where the other functions built on Boundary::value pass 0. A caller
// therefore tests a new handle against -1.
int32_t tarvo_ap_create(void)
{
    return Boundary::value(-1, [] { return Holder::instance().create(); });
}

// Goes to the registry's own release instead of looking the facade up, since giving up a handle is
// the registry's work. The 0 passed to Boundary::value stands for failure here, the reverse of the
// status functions, where 0 means success.
int32_t tarvo_ap_release(int32_t ap)
{
    return Boundary::value(0, [=] { return Holder::instance().release(ap); });
}

int32_t tarvo_ap_open_usb(int32_t ap, uint32_t index)
{
    // The lookup is inside the lambda on purpose: an exception for an unknown handle is then
    // raised within Boundary and does not run out into C code. The functions below that take a
    // handle follow the same pattern.
    return Boundary::status([=] { return Holder::lookup(ap)->openUSB(index); });
}

// The shortest tunneling open: no port, a null interface address and no NAT. The strings are
// captured as pointers, not copied, so they have to stay valid until the call returns.
int32_t tarvo_ap_open_ip(int32_t ap, const char* server_address)
{
    return Boundary::status([=] { return Holder::lookup(ap)->openTunneling(server_address, nullptr, false); });
}

// With a null iface_address this makes exactly the same facade call as tarvo_ap_open_ip.
int32_t tarvo_ap_open_ip_ex(int32_t ap, const char* server_address, const char* iface_address)
{
    return Boundary::status([=] { return Holder::lookup(ap)->openTunneling(server_address, iface_address, false); });
}

// The closing true, for NAT, is the one difference from tarvo_ap_open_ip_ex.
int32_t tarvo_ap_open_ip_nat(int32_t ap, const char* server_address, const char* iface_address)
{
    return Boundary::status([=] { return Holder::lookup(ap)->openTunneling(server_address, iface_address, true); });
}

// The port as second argument selects the four-argument overload of openTunneling; the functions
// above use the one with three.
int32_t tarvo_ap_open_ip_tunn(int32_t ap, const char* server_address, uint16_t server_port, const char* iface_address)
{
    return Boundary::status(
        [=] { return Holder::lookup(ap)->openTunneling(server_address, server_port, iface_address, false); });
}

// Same overload as tarvo_ap_open_ip_tunn, with the NAT argument true.
int32_t tarvo_ap_open_ip_tunn_nat(int32_t ap, const char* server_address, uint16_t server_port,
                                  const char* iface_address)
{
    return Boundary::status(
        [=] { return Holder::lookup(ap)->openTunneling(server_address, server_port, iface_address, true); });
}

// Here the caller states by argument whether routing is to be secure; the tunneling opens have no
// such parameter.
int32_t tarvo_ap_open_ip_rout(int32_t ap, const char* multicast_address, const char* iface_address, bool secure)
{
    return Boundary::status(
        [=] { return Holder::lookup(ap)->openIpRouting(multicast_address, iface_address, secure); });
}

// Returns the facade's number directly, not a status, so a result of 0 may also stand for a
// failure.
int32_t tarvo_ap_enum_usb(int32_t ap)
{
    return Boundary::value(0, [=] { return Holder::lookup(ap)->enumerateUSB(); });
}

// Needs no handle: the enumeration is a static call and works before any port has been created.
// The leading true is what separates it from tarvo_ap_only_enum_usb.
int32_t tarvo_ap_enum_usb_ex(usb_dev_t* devices, uint32_t* count)
{
    return Boundary::status([=] { return VanticAccess::enumerateUSB(true, devices, count); });
}

// The same static enumeration with false as its first argument.
int32_t tarvo_ap_only_enum_usb(usb_dev_t* devices, uint32_t* count)
{
    return Boundary::status([=] { return VanticAccess::enumerateUSB(false, devices, count); });
}

int32_t tarvo_ap_enum_ip_tunn(int32_t ap, ip_tunn_dev_t* devices, uint32_t* count)
{
    return Boundary::status([=] { return Holder::lookup(ap)->enumerateTunneling(devices, count); });
}

// Fills a single record, so there is no count as in tarvo_ap_enum_ip_tunn. Server port and
// interface address come in the order of the tunneling opens.
int32_t tarvo_ap_read_ip_tunn_device_info(int32_t ap, const char* server_address, uint16_t server_port,
                                          const char* iface_address, ip_tunn_dev_t* device)
{
    return Boundary::status(
        [=] { return Holder::lookup(ap)->readIpDeviceInfo(server_address, server_port, iface_address, device); });
}

int32_t tarvo_ap_enum_ip_rout(int32_t ap, ip_rout_info_t* groups, uint32_t* count)
{
    return Boundary::status([=] { return Holder::lookup(ap)->enumerateIpRouting(groups, count); });
}

// The lambda returns nothing, so a failed open shows itself to Boundary as an exception and not as
// a returned code. tarvo_ap_open_mino_serial works the same way.
int32_t tarvo_ap_open_serial_ft12(int32_t ap, const char* device)
{
    return Boundary::status([=] { Holder::lookup(ap)->openSerialFT12(device); });
}

int32_t tarvo_ap_open_mino_serial(int32_t ap, const char* device)
{
    return Boundary::status([=] { Holder::lookup(ap)->openMinoSerial(device); });
}

// The facade's argument is fixed to null; a C caller has no way to supply one.
int32_t tarvo_ap_open_mock(int32_t ap)
{
    return Boundary::status([=] { return Holder::lookup(ap)->openMock(nullptr); });
}

// Closes the port through its facade and does not touch the registry; the handle is given up with
// tarvo_ap_release.
int32_t tarvo_ap_close(int32_t ap)
{
    return Boundary::status([=] { return Holder::lookup(ap)->close(); });
}

// The bool is turned into exactly 1 or 0. If the lookup throws, the 0 passed for failure looks the
// same as a closed port.
int32_t tarvo_ap_is_open(int32_t ap)
{
    return Boundary::value(0, [=] { return Holder::lookup(ap)->isOpen() ? 1 : 0; });
}

int32_t tarvo_ap_set_keyring(int32_t ap, int32_t keyring)
{
    return Boundary::status([=] { Holder::lookup(ap)->setKeyring(keyring); });
}

// The setting arrives by value and is copied into the lambda, so the caller's structure is not
// referred to afterwards.
int32_t tarvo_ap_set_data_sec(int32_t ap, data_sec_t setting)
{
    return Boundary::status([=] { Holder::lookup(ap)->setDataSec(setting); });
}

int32_t tarvo_ap_get_data_sec(int32_t ap, data_sec_t* setting)
{
    return Boundary::status([=] { Holder::lookup(ap)->getDataSec(setting); });
}

// The pointer comes without a length, so the caller has to provide as many octets as the facade
// reads. The same holds for the device's sequence number below.
int32_t tarvo_ap_set_data_sec_own_seq_num(int32_t ap, const uint8_t* sequence_number)
{
    return Boundary::status([=] { return Holder::lookup(ap)->setOwnSeqNumber(sequence_number); });
}

int32_t tarvo_ap_set_data_sec_device_seq_num(int32_t ap, uint16_t ind_addr, const uint8_t* sequence_number)
{
    return Boundary::status([=] { return Holder::lookup(ap)->setDeviceSeqNumber(ind_addr, sequence_number); });
}

// Shares one facade method with tarvo_ap_register_sec_telegram_callback; the kind of telegram
// passed as third argument tells them apart. user_data is handed on as a bare pointer, so what it
// points to has to live as long as the callback is registered. The key is what
// tarvo_ap_remove_telegram_callback needs later.
int32_t tarvo_ap_register_telegram_callback(int32_t ap, tarvo_telegram_callback_t callback, void* user_data,
                                            uint32_t* key)
{
    return Boundary::status([=] {
        return Holder::lookup(ap)->registerTelegramCallback(callback, user_data, VanticAccess::ReceivedTelegram, key);
    });
}

int32_t tarvo_ap_register_sec_telegram_callback(int32_t ap, tarvo_telegram_callback_t callback, void* user_data,
                                                uint32_t* key)
{
    return Boundary::status([=] {
        return Holder::lookup(ap)->registerTelegramCallback(callback, user_data, VanticAccess::DataSecureTelegram, key);
    });
}

// The key alone names the registration, so this one function removes callbacks of both kinds.
int32_t tarvo_ap_remove_telegram_callback(int32_t ap, uint32_t key)
{
    return Boundary::status([=] { return Holder::lookup(ap)->removeTelegramCallback(key); });
}

int32_t tarvo_ap_packet_trace_connect(int32_t ap)
{
    return Boundary::status([=] { return Holder::lookup(ap)->connectPacketTrace(); });
}

int32_t tarvo_ap_packet_trace_disconnect(int32_t ap)
{
    return Boundary::status([=] { return Holder::lookup(ap)->disconnectPacketTrace(); });
}

// Hands back no key, unlike the telegram callbacks, and so has no matching remove function by key.
int32_t tarvo_ap_set_packet_trace_callback(int32_t ap, tarvo_packet_trace_callback_t callback, void* user_data)
{
    return Boundary::status([=] { return Holder::lookup(ap)->setPacketTraceCallback(callback, user_data); });
}

// Its name lacks the ap part, yet the first argument is an access-port handle like that of its
// neighbours.
int32_t tarvo_set_event_callback(int32_t ap, tarvo_event_callback_t callback, void* user_data)
{
    return Boundary::status([=] { return Holder::lookup(ap)->setEventCallback(callback, user_data); });
}

int32_t tarvo_ap_send(int32_t ap, const uint8_t* telegram, uint32_t length)
{
    return Boundary::status([=] { return Holder::lookup(ap)->send(telegram, length); });
}

// The length counts bits, not octets: 1 for a switch value, 16 for a value of two octets. Passing
// 2 for a two-octet value would ask for two bits.
int32_t tarvo_ap_group_write(int32_t ap, uint16_t group_address, const uint8_t* value, uint32_t length_in_bits)
{
    return Boundary::status([=] { return Holder::lookup(ap)->groupValueWrite(group_address, value, length_in_bits); });
}

// Returns the status of the request and has no output for the answer; tarvo_ap_read_group_object
// is the form that takes a buffer and a timeout.
int32_t tarvo_ap_group_read(int32_t ap, uint16_t group_address)
{
    return Boundary::status([=] { return Holder::lookup(ap)->groupValueRead(group_address); });
}

// Takes its length in bits, as tarvo_ap_group_write does.
int32_t tarvo_ap_group_response(int32_t ap, uint16_t group_address, const uint8_t* value, uint32_t length_in_bits)
{
    return Boundary::status(
        [=] { return Holder::lookup(ap)->groupValueResponse(group_address, value, length_in_bits); });
}

// The return value is the facade's number and not an error code. A failure gives 0, so callers
// must not read 0 as success here, as they would with the status functions.
int32_t tarvo_ap_read_group_object(int32_t ap, uint16_t group_address, uint8_t* buffer, uint32_t buffer_size,
                                   uint32_t timeout_ms)
{
    return Boundary::value(
        0, [=] { return Holder::lookup(ap)->readGroupObject(group_address, buffer, buffer_size, timeout_ms); });
}

int32_t tarvo_ap_enable_queue(int32_t ap, bool enable)
{
    return Boundary::status([=] { return Holder::lookup(ap)->enableReceiveQueue(enable); });
}

// Follows the rule of tarvo_ap_read_group_object: 0 is the failure value, with no code in the
// return value.
int32_t tarvo_ap_receive(int32_t ap, uint8_t* buffer, uint32_t buffer_size, uint32_t timeout_ms)
{
    return Boundary::value(0, [=] { return Holder::lookup(ap)->receive(buffer, buffer_size, timeout_ms); });
}

// From here to the EMI1 conversion the functions work on the octets passed in. They take no handle
// and look nothing up, so they can be used without a port.
int32_t tarvo_ap_get_dest(const uint8_t* telegram, uint32_t length, uint16_t* address)
{
    return Boundary::status([=] { return VanticAccess::getDestAddress(telegram, length, address); });
}

int32_t tarvo_ap_get_src(const uint8_t* telegram, uint32_t length, uint16_t* address)
{
    return Boundary::status([=] { return VanticAccess::getSrcAddress(telegram, length, address); });
}

int32_t tarvo_ap_get_apci(const uint8_t* telegram, uint32_t length, uint16_t* apci)
{
    return Boundary::status([=] { return VanticAccess::getAPCI(telegram, length, apci); });
}

int32_t tarvo_ap_get_message_code(const uint8_t* telegram, uint32_t length, uint8_t* message_code)
{
    return Boundary::status([=] { return VanticAccess::getMessageCode(telegram, length, message_code); });
}

int32_t tarvo_ap_get_serial_number(const uint8_t* telegram, uint32_t length, uint8_t* serial_number)
{
    return Boundary::status([=] { return VanticAccess::getSerialNumber(telegram, length, serial_number); });
}

// Answers 1 or 0 with no room for an error code: a failure looks the same as a telegram that is
// not a group telegram. The other predicates below that return their answer directly behave alike.
int32_t tarvo_ap_is_group(const uint8_t* telegram, uint32_t length)
{
    return Boundary::value(0, [=] { return VanticAccess::isGroup(telegram, length) ? 1 : 0; });
}

int32_t tarvo_ap_is_group_write(const uint8_t* telegram, uint32_t length)
{
    return Boundary::value(0, [=] { return VanticAccess::isGroupWrite(telegram, length) ? 1 : 0; });
}

int32_t tarvo_ap_is_group_read(const uint8_t* telegram, uint32_t length)
{
    return Boundary::value(0, [=] { return VanticAccess::isGroupRead(telegram, length) ? 1 : 0; });
}

int32_t tarvo_ap_is_group_response(const uint8_t* telegram, uint32_t length)
{
    return Boundary::value(0, [=] { return VanticAccess::isGroupResponse(telegram, length) ? 1 : 0; });
}

int32_t tarvo_ap_get_group_data(const uint8_t* telegram, uint32_t length, uint8_t* data, uint32_t* data_length)
{
    return Boundary::status([=] { return VanticAccess::getGroupData(telegram, length, data, data_length); });
}

// Gives its answer through a pointer, unlike the predicates, so the return value stays free for a
// status and a failure is not mistaken for an uncompressed value.
int32_t tarvo_ap_is_compressed_group_data(const uint8_t* telegram, uint32_t length, bool* compressed)
{
    return Boundary::status([=] { return VanticAccess::isCompressedGroupData(telegram, length, compressed); });
}

int32_t tarvo_ap_is_data_sec(const uint8_t* telegram, uint32_t length)
{
    return Boundary::value(0, [=] { return VanticAccess::isDataSec(telegram, length) ? 1 : 0; });
}

// emi1ToCemi returns nothing and reports bad pointers, an empty input or a short buffer by
// throwing, so Boundary is what turns these into a status. With a 10-octet buffer and a 12-octet
// result the call fails and cemi_length still reads 10.
int32_t tarvo_utils_emi1_to_cemi(const uint8_t* emi1, uint32_t length, uint8_t* cemi, uint32_t* cemi_length)
{
    return Boundary::status([=] { VanticUtils::emi1ToCemi(emi1, length, cemi, cemi_length); });
}

// Settings of the open port

int32_t tarvo_ap_get_layer(int32_t ap, uint16_t* layer)
{
    // The getters of this group return a status and deliver the value through the pointer, so
    // every value of the setting can be told apart from an error.
    return Boundary::status([=] { return Holder::lookup(ap)->getAccessPortLayer(layer); });
}

int32_t tarvo_ap_set_layer(int32_t ap, uint16_t layer)
{
    return Boundary::status([=] { return Holder::lookup(ap)->setAccessPortLayer(layer); });
}

int32_t tarvo_ap_get_ind_addr(int32_t ap, uint16_t* ind_addr)
{
    return Boundary::status([=] { return Holder::lookup(ap)->getAccessPortIndividualAddress(ind_addr); });
}

int32_t tarvo_ap_set_ind_addr(int32_t ap, uint16_t ind_addr)
{
    return Boundary::status([=] { return Holder::lookup(ap)->setAccessPortIndividualAddress(ind_addr); });
}

// No length goes with the pointer: the buffer has to hold a whole RF domain address. The setter
// below and the two serial-number functions expect full-sized buffers in the same way.
int32_t tarvo_ap_get_rf_domain_addr(int32_t ap, uint8_t* rf_domain_addr)
{
    return Boundary::status([=] { return Holder::lookup(ap)->getAccessPortRfDomainAddress(rf_domain_addr); });
}

int32_t tarvo_ap_set_rf_domain_addr(int32_t ap, const uint8_t* rf_domain_addr)
{
    return Boundary::status([=] { return Holder::lookup(ap)->setAccessPortRfDomainAddress(rf_domain_addr); });
}

int32_t tarvo_ap_get_serial_no(int32_t ap, uint8_t* serial_no)
{
    return Boundary::status([=] { return Holder::lookup(ap)->getAccessPortSerialNumber(serial_no); });
}

int32_t tarvo_ap_set_serial_no(int32_t ap, const uint8_t* serial_no)
{
    return Boundary::status([=] { return Holder::lookup(ap)->setAccessPortSerialNumber(serial_no); });
}

// Distinct from tarvo_ap_get_ind_addr: the facade has separate calls for the port's own address
// and that of its tunnel.
int32_t tarvo_ap_get_tunnel_ind_addr(int32_t ap, uint16_t* ind_addr)
{
    return Boundary::status([=] { return Holder::lookup(ap)->getAccessPortTunnelIndividualAddress(ind_addr); });
}

int32_t tarvo_ap_set_tunnel_ind_addr(int32_t ap, uint16_t ind_addr)
{
    return Boundary::status([=] { return Holder::lookup(ap)->setAccessPortTunnelIndividualAddress(ind_addr); });
}

// Count is a pointer to 32 bits here, but a plain 16-bit number in the setter below, so a caller
// that passes a list back has to narrow it.
int32_t tarvo_ap_get_additional_ind_addr(int32_t ap, uint16_t* ind_addrs, uint32_t* count)
{
    return Boundary::status(
        [=] { return Holder::lookup(ap)->getAccessPortAdditionalIndividualAddresses(ind_addrs, count); });
}

// At most 65535 addresses can be given, as count is 16 bits wide. It counts addresses, not octets:
// three addresses take 3, not 6.
int32_t tarvo_ap_set_additional_ind_addr(int32_t ap, const uint16_t* ind_addrs, uint16_t count)
{
    return Boundary::status(
        [=] { return Holder::lookup(ap)->setAccessPortAdditionalIndividualAddresses(ind_addrs, count); });
}

int32_t tarvo_ap_get_filter_dest_addr(int32_t ap, bool* enabled)
{
    return Boundary::status([=] { return Holder::lookup(ap)->getAccessPortFilterDestination(enabled); });
}

int32_t tarvo_ap_set_filter_dest_addr(int32_t ap, bool enabled)
{
    return Boundary::status([=] { return Holder::lookup(ap)->setAccessPortFilterDestination(enabled); });
}

int32_t tarvo_ap_get_filter_rf_domain_addr(int32_t ap, bool* enabled)
{
    return Boundary::status([=] { return Holder::lookup(ap)->getAccessPortFilterRfDomainAddress(enabled); });
}

int32_t tarvo_ap_set_filter_rf_domain_addr(int32_t ap, bool enabled)
{
    return Boundary::status([=] { return Holder::lookup(ap)->setAccessPortFilterRfDomainAddress(enabled); });
}

// The caller decides whether a cached state will do; the choice is passed on to the facade as it
// is.
int32_t tarvo_ap_get_bus_state(int32_t ap, bool use_cached, uint32_t* bus_state)
{
    return Boundary::status([=] { return Holder::lookup(ap)->getKnxBusState(use_cached, bus_state); });
}

int32_t tarvo_ap_get_max_apdu_length(int32_t ap, uint32_t* length)
{
    return Boundary::status([=] { return Holder::lookup(ap)->getMaxApduLength(length); });
}

// Security settings of KNXnet/IP ports and the pending settings

int32_t tarvo_ap_is_ip_tunn_secure(int32_t ap, bool* secure)
{
    // The answer goes out through the pointer, so a failed query returns a code and cannot be
    // taken for a tunnel that is not secure. tarvo_ap_is_ip_rout_secure does the same for routing.
    return Boundary::status([=] { return Holder::lookup(ap)->isAccessPortTunnelingSecure(secure); });
}

int32_t tarvo_ap_set_ip_tunn_auth_code(int32_t ap, const char* auth_code)
{
    return Boundary::status([=] { return Holder::lookup(ap)->setAccessPortTunnelAuthenticationCode(auth_code); });
}

// Sets user id and password in one call; tarvo_ap_set_ip_tunn_user_id takes the id alone.
int32_t tarvo_ap_set_ip_tunn_credentials(int32_t ap, uint8_t user_id, const char* password)
{
    return Boundary::status([=] { return Holder::lookup(ap)->setAccessPortTunnelCredentials(user_id, password); });
}

int32_t tarvo_ap_set_ip_tunn_requested_ia(int32_t ap, uint16_t ind_addr)
{
    return Boundary::status([=] { return Holder::lookup(ap)->setRequestedTunnelIndividualAddress(ind_addr); });
}

int32_t tarvo_ap_set_ip_tunn_user_id(int32_t ap, uint8_t user_id)
{
    return Boundary::status([=] { return Holder::lookup(ap)->setAccessPortTunnelUserId(user_id); });
}

int32_t tarvo_ap_get_ip_tunn_user_id(int32_t ap, uint8_t* user_id)
{
    return Boundary::status([=] { return Holder::lookup(ap)->getAccessPortTunnelUserId(user_id); });
}

int32_t tarvo_ap_set_ip_rout_backbone_key(int32_t ap, const char* backbone_key)
{
    return Boundary::status([=] { return Holder::lookup(ap)->setAccessPortRoutingBackboneKey(backbone_key); });
}

int32_t tarvo_ap_is_ip_rout_secure(int32_t ap, bool* secure)
{
    return Boundary::status([=] { return Holder::lookup(ap)->isAccessPortRoutingSecure(secure); });
}

// Local device management of the interface

int32_t tarvo_ap_m_prop_read(int32_t ap, uint16_t object_type, uint16_t object_instance, uint16_t property_id,
                             uint8_t number_of_elements, uint16_t start_index, uint8_t* data, uint32_t* data_length)
{
    // Object type, instance and property id are all uint16_t, so a swap between them would compile
    // unnoticed; the order has to match the facade's. The one-octet element count allows up to 255
    // elements in a call.
    return Boundary::status([=] {
        return Holder::lookup(ap)->mPropertyValueRead(object_type, object_instance, property_id, number_of_elements,
                                                      start_index, data, data_length);
    });
}

int32_t tarvo_ap_m_prop_write(int32_t ap, uint16_t object_type, uint16_t object_instance, uint16_t property_id,
                              uint8_t number_of_elements, uint16_t start_index, const uint8_t* data,
                              uint32_t data_length, uint8_t* result)
{
    // The length is a plain value here, since data is input, while the read takes a pointer to it.
    // The result octet is a separate output beside the returned status, so a caller has to look at
    // both.
    return Boundary::status([=] {
        return Holder::lookup(ap)->mPropertyValueWrite(object_type, object_instance, property_id, number_of_elements,
                                                       start_index, data, data_length, result);
    });
}

int32_t tarvo_ap_m_func_prop_command(int32_t ap, uint16_t object_type, uint16_t object_instance,
                                     uint16_t property_id, const uint8_t* data, uint32_t data_length,
                                     uint8_t* return_code, uint8_t* result_data, uint32_t* result_length)
{
    // Carries two answers: the status of the call as the return value, and the function property's
    // own code in return_code. data_length describes the input, result_length belongs to
    // result_data.
    return Boundary::status([=] {
        return Holder::lookup(ap)->mFunctionPropertyCommand(object_type, object_instance, property_id, data,
                                                            data_length, return_code, result_data, result_length);
    });
}

int32_t tarvo_ap_m_func_prop_state_read(int32_t ap, uint16_t object_type, uint16_t object_instance,
                                        uint16_t property_id, const uint8_t* data, uint32_t data_length,
                                        uint8_t* return_code, uint8_t* result_data, uint32_t* result_length)
{
    // Has the same parameters as the command above, so the facade method named here is all that
    // makes this a state read.
    return Boundary::status([=] {
        return Holder::lookup(ap)->mFunctionPropertyStateRead(object_type, object_instance, property_id, data,
                                                              data_length, return_code, result_data, result_length);
    });
}
