// The access-port functions of the C interface: handles, opens and close, data security.
#include "tarvo_ap.h"

#include "VanticAccess.h"
#include "VanticAccessHolder.h"
#include "VanticBoundary.h"

using Boundary = VanticBoundary;
using Holder = VanticAccessHolder;

int32_t tarvo_ap_create(void)
{
    return Boundary::value(-1, [] { return Holder::instance().create(); });
}

int32_t tarvo_ap_release(int32_t ap)
{
    return Boundary::value(0, [=] { return Holder::instance().release(ap); });
}

int32_t tarvo_ap_open_usb(int32_t ap, uint32_t index)
{
    return Boundary::status([=] { return Holder::lookup(ap)->openUSB(index); });
}

int32_t tarvo_ap_open_serial_ft12(int32_t ap, const char* device)
{
    return Boundary::status([=] { Holder::lookup(ap)->openSerialFT12(device); });
}

int32_t tarvo_ap_open_mino_serial(int32_t ap, const char* device)
{
    return Boundary::status([=] { Holder::lookup(ap)->openMinoSerial(device); });
}

int32_t tarvo_ap_open_mock(int32_t ap)
{
    return Boundary::status([=] { return Holder::lookup(ap)->openMock(nullptr); });
}

int32_t tarvo_ap_close(int32_t ap)
{
    return Boundary::status([=] { return Holder::lookup(ap)->close(); });
}

int32_t tarvo_ap_is_open(int32_t ap)
{
    return Boundary::value(0, [=] { return Holder::lookup(ap)->isOpen() ? 1 : 0; });
}

int32_t tarvo_ap_set_keyring(int32_t ap, int32_t keyring)
{
    return Boundary::status([=] { Holder::lookup(ap)->setKeyring(keyring); });
}

int32_t tarvo_ap_set_data_sec(int32_t ap, data_sec_t setting)
{
    return Boundary::status([=] { Holder::lookup(ap)->setDataSec(setting); });
}

int32_t tarvo_ap_get_data_sec(int32_t ap, data_sec_t* setting)
{
    return Boundary::status([=] { Holder::lookup(ap)->getDataSec(setting); });
}

int32_t tarvo_ap_set_data_sec_own_seq_num(int32_t ap, const uint8_t* sequence_number)
{
    return Boundary::status([=] { return Holder::lookup(ap)->setOwnSeqNumber(sequence_number); });
}

int32_t tarvo_ap_set_data_sec_device_seq_num(int32_t ap, uint16_t ind_addr, const uint8_t* sequence_number)
{
    return Boundary::status([=] { return Holder::lookup(ap)->setDeviceSeqNumber(ind_addr, sequence_number); });
}
