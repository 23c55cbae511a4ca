#pragma once

#include <cstdint>

/// Telegram queries: questions about raw cEMI octets (message code first). They need no
/// facade, take no lock and keep no state, so they may run on any thread at once, inside the
/// host's callbacks too. The status-shaped ones check their output pointers first, write only
/// on success and return 0 or the recorded code; the predicates never record and answer false
/// for every failure, for transport-layer control telegrams and for octets that do not form a
/// valid telegram.
namespace VanticTelegramQueries {

/// Throws tarvo::access::AccessPortException (0x1000) for a null telegram ("Null Telegram
/// Pointer") and, after that test, for a length of 0 ("Invalid Telegram Exception").
void checkTelegramPointer(const unsigned char* telegram, unsigned int length);

/// The first octet, read alone.
int getMessageCode(const unsigned char* telegram, unsigned int length, unsigned char* messageCode);
/// Octets that read but do not validate leave the address unchanged and return 0.
int getSrcAddress(const unsigned char* telegram, unsigned int length, unsigned short* address);
int getDestAddress(const unsigned char* telegram, unsigned int length, unsigned short* address);
/// The 10-bit APCI (the data bits of a short APCI left out), 0 for octets that read but do
/// not validate; a control telegram gives its two TPCI bits shifted left by 8.
int getAPCI(const unsigned char* telegram, unsigned int length, unsigned short* apci);
/// GroupValue_Read, _Response or _Write.
bool isGroup(const unsigned char* telegram, unsigned int length);
bool isGroupRead(const unsigned char* telegram, unsigned int length);
bool isGroupWrite(const unsigned char* telegram, unsigned int length);
bool isGroupResponse(const unsigned char* telegram, unsigned int length);
/// The KNX Data Security service (APCI 0x3F1).
bool isDataSec(const unsigned char* telegram, unsigned int length);
/// The value of a GroupValue_Response or _Write: one octet with the six data bits of the
/// APCI when it is compressed (NPDU length 1), otherwise NPDU length - 1 payload octets.
/// dataLength: in the capacity of data, out the octets written. An L_Data.con shorter
/// than its standard-frame NPDU length above 15 is read with the low four bits of it.
int getGroupData(const unsigned char* telegram, unsigned int length, unsigned char* data, unsigned int* dataLength);
/// Whether the group value travels in the APCI octet (NPDU length 1).
int isCompressedGroupData(const unsigned char* telegram, unsigned int length, bool* compressed);
/// The six octets of the RF medium information of a system-broadcast KNX RF telegram.
int getSerialNumber(const unsigned char* telegram, unsigned int length, unsigned char* serialNumber);

} // namespace VanticTelegramQueries
