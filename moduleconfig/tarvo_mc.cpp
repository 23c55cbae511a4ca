// The module-configuration functions of the C interface, each one call of the module
// configuration of the process.
#include "tarvo_mc.h"

#include "ModuleConfig.h"
#include "VanticBoundary.h"

#include <cstddef>
#include <cstring>

using Boundary = VanticBoundary;
using tarvo::moduleconfig::ModuleConfig;

// The record crosses the C boundary: six pointers in this order, no gaps.
static_assert(sizeof(mc_t) == 6 * sizeof(uint8_t*));
// The size check alone would still pass if two members changed places, so each position is pinned
// as well. With these five in slots 1 to 5 and room for six pointers, manufacturer_id can only
// have slot 0. On a platform with 8-octet pointers that makes 48 octets, with fdsk at offset 40.
static_assert(offsetof(mc_t, manufacturer_data) == 1 * sizeof(uint8_t*));
static_assert(offsetof(mc_t, order_info) == 2 * sizeof(uint8_t*));
static_assert(offsetof(mc_t, hardware_type) == 3 * sizeof(uint8_t*));
static_assert(offsetof(mc_t, serial_number) == 4 * sizeof(uint8_t*));
static_assert(offsetof(mc_t, fdsk) == 5 * sizeof(uint8_t*));

namespace {

// Every exported function goes through this one instance, so the port, address and keys set by one
// call stay in force for the later calls of the whole process, whichever caller makes them.
ModuleConfig& object()
{
    return ModuleConfig::instance();
}

// Compared with strcmp, so only the exact lower-case word counts; "--all=1" or "--ALL" leaves the
// permission off.
constexpr const char* AllDevices = "--all";

/// A record whose only item is the one of Field.
template <uint8_t* mc_t::*Field>
mc_t only(const uint8_t* data)
{
    // The empty braces null all six pointers, and the next assignment fills one. Without them the
    // other five would be indeterminate and could pass for items to transfer.
    mc_t record{};
    // The record's buffers serve reads and writes alike; a write only reads through them.
    record.*Field = const_cast<uint8_t*>(data);
    // A null data yields a record of six null pointers. It is not rejected here but handed on, so
    // the answer to it is ModuleConfig's.
    return record;
}

// Field is a template argument, so each exported read function fixes its item at compile time. The
// named local record is needed because readConfig takes an address; the record ends with the call,
// while the caller's own buffer is reached through the pointer in it.
template <uint8_t* mc_t::*Field>
int readItem(uint8_t* data)
{
    return Boundary::status([=] {
        mc_t record = only<Field>(data);
        return object().readConfig(&record);
    });
}

// Counterpart of readItem. The record goes by value and without a key argument, so a single-item
// write never asks for a key change, unlike mc_write_config.
template <uint8_t* mc_t::*Field>
int writeItem(const uint8_t* data)
{
    return Boundary::status([=] { return object().writeConfig(only<Field>(data)); });
}

} // namespace

// The object's state

int mc_set_sp(int sp)
{
    object().setServicePort(sp);
    return 0;
}

int mc_remove_sp(void)
{
    // Removal is the value -1 in place of a port handle, so mc_set_sp(-1) has the same effect.
    object().setServicePort(-1);
    return 0;
}

int mc_set_ind_addr(uint16_t ind_addr)
{
    object().setIndAddr(ind_addr);
    return 0;
}

int mc_get_ind_addr(uint16_t* ind_addr)
{
    return Boundary::status([=] {
        // Checked before the write and inside the lambda, so that a null pointer is reported
        // through status like any other failure instead of being dereferenced.
        Boundary::checkPointer(ind_addr, "ind_addr");
        *ind_addr = object().getIndAddr();
    });
}

// The key comes by value, so each 32-bit number, 0 included, is passed on as a key. Taking the key
// away therefore needs mc_clear_auth_key.
int mc_set_auth_key(uint32_t key)
{
    object().setAuthKey(key);
    return 0;
}

int mc_clear_auth_key(void)
{
    object().clearAuthKey();
    return 0;
}

// Unlike the 32-bit key this one comes as a pointer without a length, so the callee alone knows
// how many octets it reads. That makes the call one that can fail, hence the status wrapper.
int mc_set_auth_key_oem_prod(const uint8_t* key)
{
    return Boundary::status([=] { object().setAuthKeyOemProd(key); });
}

int mc_clear_auth_key_oem_prod(void)
{
    object().clearAuthKeyOemProd();
    return 0;
}

// Takes the arguments of main as they are: index 0, the program name, is skipped. With argc 3 and
// "tool", "-v", "--all" the loop looks at indexes 1 and 2 and ends with all true.
int mc_set_args(int argc, char** argv)
{
    return Boundary::status([=] {
        bool all = false;
        // With argc of 1 or less there is nothing to search, so argv may be null then; all stays
        // false.
        if (argc > 1)
        {
            Boundary::checkPointer(argv, "argv");
            for (int i = 1; i < argc; ++i)
                all = all || (argv[i] != nullptr && std::strcmp(argv[i], AllDevices) == 0);
        }
        // Set in both directions: a later call without the option withdraws a permission that an
        // earlier one gave.
        object().allowAllDevices(all);
    });
}

// Production data

int mc_read_config(mc_t* config)
{
    return Boundary::status([=] { return object().readConfig(config); });
}

int mc_write_config(mc_t config, const uint32_t* new_key)
{
    // new_key is a uint32_t pointer, and this type is what selects the writeConfig overload with
    // the 32-bit key.
    return Boundary::status([=] { return object().writeConfig(config, new_key); });
}

int mc_read_manufacturer_id(uint8_t* data)
{
    return readItem<&mc_t::manufacturer_id>(data);
}

int mc_write_manufacturer_id(const uint8_t* data)
{
    return writeItem<&mc_t::manufacturer_id>(data);
}

int mc_read_manufacturer_data(uint8_t* data)
{
    return readItem<&mc_t::manufacturer_data>(data);
}

int mc_write_manufacturer_data(const uint8_t* data)
{
    return writeItem<&mc_t::manufacturer_data>(data);
}

int mc_read_order_info(uint8_t* data)
{
    return readItem<&mc_t::order_info>(data);
}

int mc_write_order_info(const uint8_t* data)
{
    return writeItem<&mc_t::order_info>(data);
}

int mc_read_hardware_type(uint8_t* data)
{
    return readItem<&mc_t::hardware_type>(data);
}

int mc_write_hardware_type(const uint8_t* data)
{
    return writeItem<&mc_t::hardware_type>(data);
}

int mc_read_serial_number(uint8_t* data)
{
    return readItem<&mc_t::serial_number>(data);
}

int mc_write_serial_number(const uint8_t* data)
{
    return writeItem<&mc_t::serial_number>(data);
}

// The only one of the six items with a single-item write function and no single-item read.
int mc_write_fdsk(const uint8_t* fdsk)
{
    return writeItem<&mc_t::fdsk>(fdsk);
}

// Keys and the FDSK lock

int mc_write_auth_key(uint32_t new_key)
{
    return Boundary::status([=] { return object().writeAuthKey(new_key); });
}

int mc_read_fdsk_lock(bool* locked)
{
    return Boundary::status([=] { return object().readFdskLock(locked); });
}

int mc_lock_fdsk(const uint8_t* lock)
{
    return Boundary::status([=] { return object().lockFdskWrite(lock); });
}

// The OEM production path

bool mc_is_oem_prod_supported(void)
{
    // A bool has no room for a status code, so this query goes through value, with false supplied,
    // where the other guarded functions use status.
    return Boundary::value(false, [] { return object().isOemProdSupported(); });
}

int mc_write_auth_key_oem_prod(const uint8_t* new_key)
{
    return Boundary::status([=] { return object().writeAuthKeyOemProd(new_key); });
}

int mc_write_config_oem_prod(mc_t config, const uint8_t* new_key)
{
    // Same method name as in mc_write_config, but the uint8_t pointer selects the overload for the
    // OEM key. Casting the key pointer to another type would silently change the production path
    // taken.
    return Boundary::status([=] { return object().writeConfig(config, new_key); });
}

// The KNX QR text and its QR code

int mc_build_knx_qr_string_human(const uint8_t* serial_number, const uint8_t* fdsk, char* text)
{
    return Boundary::status([=] { object().fromSerialFDSKtoHumanQRString(serial_number, fdsk, text); });
}

int mc_extract_knx_qr_string_human(const char* text, uint8_t* serial_number, uint8_t* fdsk)
{
    // The reverse of mc_build_knx_qr_string_human: here the text is the input, and the serial
    // number and FDSK buffers are the outputs.
    return Boundary::status([=] { object().fromQRHumanString(text, serial_number, fdsk); });
}

int mc_encode_svg_string(const char* text, char* buffer, uint32_t* length)
{
    return Boundary::status([=] { object().encodeSVGString(text, buffer, length); });
}

int mc_encode_ascii_string(const char* text, char* buffer, uint32_t* length)
{
    return Boundary::status([=] { object().encodeAsciiString(text, buffer, length); });
}
