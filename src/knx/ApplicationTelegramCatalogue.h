#pragma once

#include "knx/ApplicationPayloads.h"
#include "knx/ApplicationTelegramScaffold.h"
#include "knx/DomainAddressSerialNumber_Response_Formatter.h"
#include "knx/DomainAddress_Write_Formatter.h"
#include "knx/GenericTelegram.h"
#include "knx/GreedyFormatter.h"
#include "knx/IndividualAddressSerialNumber_Response_Formatter.h"
#include "knx/IndividualAddressSerialNumber_Write_Formatter.h"
#include "knx/IndividualAddress_Write_Formatter.h"
#include "knx/NetworkParameter_Read_Formatter.h"
#include "knx/NullFormatter.h"
#include "knx/RfDomainAddressFormatter.h"
#include "knx/SerialNumberFormatter.h"
#include "knx/SystemNetworkParameter_Read_Formatter.h"
#include "knx/cemi/Frame.h"

namespace tarvo {
namespace knx {

/// The telegram every application request goes out as (L_Data.req).
using ApplicationRequestTelegram = GenericTelegram<cemi::Frame, 0x11, false, true>;
/// The telegram every application response is parsed as (L_Data.ind).
using ApplicationResponseTelegram = GenericTelegram<cemi::Frame, 0x29, false, true>;

// The application telegrams: service APCI and payload, over a base telegram T, which is
// ApplicationRequestTelegram for what the system sends and ApplicationResponseTelegram for
// what it parses. Address type and system-broadcast defaults follow from the APCI. For the
// short APCIs (group values, memory, device descriptors) the data bits carry the value, the
// byte count or the descriptor type.

// Group values.
template <class T> using GroupValue_Read_Scaffold = ApplicationTelegramScaffold<T, 0x000, NullFormatter>;
template <class T> using GroupValue_Response_Scaffold = ApplicationTelegramScaffold<T, 0x040, GreedyFormatter>;
template <class T> using GroupValue_Write_Scaffold = ApplicationTelegramScaffold<T, 0x080, GreedyFormatter>;

// Individual addresses.
template <class T> using IndividualAddress_Write_Scaffold = ApplicationTelegramScaffold<T, 0x0C0, IndividualAddress_Write_Formatter>;
template <class T> using IndividualAddress_Read_Scaffold = ApplicationTelegramScaffold<T, 0x100, NullFormatter>;
template <class T> using IndividualAddress_Response_Scaffold = ApplicationTelegramScaffold<T, 0x140, NullFormatter>;
template <class T> using IndividualAddressSerialNumber_Read_Scaffold = ApplicationTelegramScaffold<T, 0x3DC, SerialNumberFormatter>;
template <class T> using IndividualAddressSerialNumber_Response_Scaffold = ApplicationTelegramScaffold<T, 0x3DD, IndividualAddressSerialNumber_Response_Formatter>;
template <class T> using IndividualAddressSerialNumber_Write_Scaffold = ApplicationTelegramScaffold<T, 0x3DE, IndividualAddressSerialNumber_Write_Formatter>;

// Domain addresses.
template <class T> using DomainAddress_Write_Scaffold = ApplicationTelegramScaffold<T, 0x3E0, DomainAddress_Write_Formatter>;
template <class T> using DomainAddress_Read_Scaffold = ApplicationTelegramScaffold<T, 0x3E1, NullFormatter>;
template <class T> using DomainAddress_Response_Scaffold = ApplicationTelegramScaffold<T, 0x3E2, RfDomainAddressFormatter>;
template <class T> using DomainAddressSerialNumber_Read_Scaffold = ApplicationTelegramScaffold<T, 0x3EC, SerialNumberFormatter>;
template <class T> using DomainAddressSerialNumber_Response_Scaffold = ApplicationTelegramScaffold<T, 0x3ED, DomainAddressSerialNumber_Response_Formatter>;
template <class T> using DomainAddressSerialNumber_Write_Scaffold = ApplicationTelegramScaffold<T, 0x3EE, DomainAddressSerialNumber_Response_Formatter>;

// Network parameters.
template <class T> using SystemNetworkParameter_Read_Scaffold = ApplicationTelegramScaffold<T, 0x1C8, SystemNetworkParameter_Read_Formatter>;
template <class T> using SystemNetworkParameter_Response_Scaffold = ApplicationTelegramScaffold<T, 0x1C9, SystemNetworkParameter_Read_Formatter>;
template <class T> using SystemNetworkParameter_Write_Scaffold = ApplicationTelegramScaffold<T, 0x1CA, SystemNetworkParameter_Read_Formatter>;
template <class T> using NetworkParameter_Write_Scaffold = ApplicationTelegramScaffold<T, 0x3E4, NetworkParameter_Read_Formatter>;

// Memory and user memory.
template <class T> using Memory_Read_Scaffold = ApplicationTelegramScaffold<T, 0x200, Memory_Read_Formatter>;
template <class T> using Memory_Response_Scaffold = ApplicationTelegramScaffold<T, 0x240, Memory_Data_Formatter>;
template <class T> using Memory_Write_Scaffold = ApplicationTelegramScaffold<T, 0x280, Memory_Data_Formatter>;
template <class T> using UserMemory_Read_Scaffold = ApplicationTelegramScaffold<T, 0x2C0, UserMemory_Read_Formatter>;
template <class T> using UserMemory_Response_Scaffold = ApplicationTelegramScaffold<T, 0x2C1, UserMemory_Data_Formatter>;
template <class T> using UserMemory_Write_Scaffold = ApplicationTelegramScaffold<T, 0x2C2, UserMemory_Data_Formatter>;

// Function properties.
template <class T> using FunctionPropertyCommand_Scaffold = ApplicationTelegramScaffold<T, 0x2C7, FunctionPropertyCommand_Formatter>;
template <class T> using FunctionPropertyState_Read_Scaffold = ApplicationTelegramScaffold<T, 0x2C8, FunctionPropertyCommand_Formatter>;
template <class T> using FunctionPropertyState_Response_Scaffold = ApplicationTelegramScaffold<T, 0x2C9, FunctionPropertyState_Response_Formatter>;

// Device descriptors and restarts.
template <class T> using DeviceDescriptor_Read_Scaffold = ApplicationTelegramScaffold<T, 0x300, NullFormatter>;
template <class T> using DeviceDescriptor_Response_Scaffold = ApplicationTelegramScaffold<T, 0x340, DeviceDescriptor_Response_Formatter>;
template <class T> using RestartType0_Scaffold = ApplicationTelegramScaffold<T, 0x380, NullFormatter>;
template <class T> using RestartType1_Scaffold = ApplicationTelegramScaffold<T, 0x381, RestartType1_Formatter>;
template <class T> using RestartType1_Response_Scaffold = ApplicationTelegramScaffold<T, 0x3A1, RestartType1_Response_Formatter>;

// Authorisation and keys.
template <class T> using Authorize_Request_Scaffold = ApplicationTelegramScaffold<T, 0x3D1, Authorize_Request_Formatter>;
template <class T> using Authorize_Response_Scaffold = ApplicationTelegramScaffold<T, 0x3D2, Authorize_Response_Formatter>;
template <class T> using Key_Write_Scaffold = ApplicationTelegramScaffold<T, 0x3D3, Key_Write_Formatter>;
template <class T> using Key_Response_Scaffold = ApplicationTelegramScaffold<T, 0x3D4, Key_Response_Formatter>;

// Properties.
template <class T> using PropertyValue_Read_Scaffold = ApplicationTelegramScaffold<T, 0x3D5, PropertyValue_Read_Formatter>;
template <class T> using PropertyValue_Response_Scaffold = ApplicationTelegramScaffold<T, 0x3D6, PropertyValue_Data_Formatter>;
template <class T> using PropertyValue_Write_Scaffold = ApplicationTelegramScaffold<T, 0x3D7, PropertyValue_Data_Formatter>;
template <class T> using PropertyDescription_Read_Scaffold = ApplicationTelegramScaffold<T, 0x3D8, PropertyDescription_Read_Formatter>;
template <class T> using PropertyDescription_Response_Scaffold = ApplicationTelegramScaffold<T, 0x3D9, PropertyDescription_Response_Formatter>;

} // namespace knx
} // namespace tarvo
