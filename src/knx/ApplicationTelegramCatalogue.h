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

// The application telegrams, one class template each over a base telegram T, which is
// ApplicationRequestTelegram for what the system sends and ApplicationResponseTelegram for
// what it parses: the scaffold of the row's APCI and payload, and nothing else. Address type and system-broadcast defaults follow from the APCI. For the
// short APCIs (group values, memory, device descriptors) the data bits carry the value, the
// byte count or the descriptor type.

// Group values.
TARVO_KNX_APPLICATION_TELEGRAM(GroupValue_Read_Scaffold, 0x000, NullFormatter);
TARVO_KNX_APPLICATION_TELEGRAM(GroupValue_Response_Scaffold, 0x040, GreedyFormatter);
TARVO_KNX_APPLICATION_TELEGRAM(GroupValue_Write_Scaffold, 0x080, GreedyFormatter);

// Individual addresses.
TARVO_KNX_APPLICATION_TELEGRAM(IndividualAddress_Write_Scaffold, 0x0C0, IndividualAddress_Write_Formatter);
TARVO_KNX_APPLICATION_TELEGRAM(IndividualAddress_Read_Scaffold, 0x100, NullFormatter);
TARVO_KNX_APPLICATION_TELEGRAM(IndividualAddress_Response_Scaffold, 0x140, NullFormatter);
TARVO_KNX_APPLICATION_TELEGRAM(IndividualAddressSerialNumber_Read_Scaffold, 0x3DC, SerialNumberFormatter);
TARVO_KNX_APPLICATION_TELEGRAM(IndividualAddressSerialNumber_Response_Scaffold, 0x3DD, IndividualAddressSerialNumber_Response_Formatter);
TARVO_KNX_APPLICATION_TELEGRAM(IndividualAddressSerialNumber_Write_Scaffold, 0x3DE, IndividualAddressSerialNumber_Write_Formatter);

// Domain addresses.
TARVO_KNX_APPLICATION_TELEGRAM(DomainAddress_Write_Scaffold, 0x3E0, DomainAddress_Write_Formatter);
TARVO_KNX_APPLICATION_TELEGRAM(DomainAddress_Read_Scaffold, 0x3E1, NullFormatter);
TARVO_KNX_APPLICATION_TELEGRAM(DomainAddress_Response_Scaffold, 0x3E2, RfDomainAddressFormatter);
TARVO_KNX_APPLICATION_TELEGRAM(DomainAddressSerialNumber_Read_Scaffold, 0x3EC, SerialNumberFormatter);
TARVO_KNX_APPLICATION_TELEGRAM(DomainAddressSerialNumber_Response_Scaffold, 0x3ED, DomainAddressSerialNumber_Response_Formatter);
TARVO_KNX_APPLICATION_TELEGRAM(DomainAddressSerialNumber_Write_Scaffold, 0x3EE, DomainAddressSerialNumber_Response_Formatter);

// Network parameters.
TARVO_KNX_APPLICATION_TELEGRAM(SystemNetworkParameter_Read_Scaffold, 0x1C8, SystemNetworkParameter_Read_Formatter);
TARVO_KNX_APPLICATION_TELEGRAM(SystemNetworkParameter_Response_Scaffold, 0x1C9, SystemNetworkParameter_Read_Formatter);
TARVO_KNX_APPLICATION_TELEGRAM(SystemNetworkParameter_Write_Scaffold, 0x1CA, SystemNetworkParameter_Read_Formatter);
TARVO_KNX_APPLICATION_TELEGRAM(NetworkParameter_Write_Scaffold, 0x3E4, NetworkParameter_Read_Formatter);

// Memory and user memory.
TARVO_KNX_APPLICATION_TELEGRAM(Memory_Read_Scaffold, 0x200, Memory_Read_Formatter);
TARVO_KNX_APPLICATION_TELEGRAM(Memory_Response_Scaffold, 0x240, Memory_Data_Formatter);
TARVO_KNX_APPLICATION_TELEGRAM(Memory_Write_Scaffold, 0x280, Memory_Data_Formatter);
TARVO_KNX_APPLICATION_TELEGRAM(UserMemory_Read_Scaffold, 0x2C0, UserMemory_Read_Formatter);
TARVO_KNX_APPLICATION_TELEGRAM(UserMemory_Response_Scaffold, 0x2C1, UserMemory_Data_Formatter);
TARVO_KNX_APPLICATION_TELEGRAM(UserMemory_Write_Scaffold, 0x2C2, UserMemory_Data_Formatter);

// Function properties.
TARVO_KNX_APPLICATION_TELEGRAM(FunctionPropertyCommand_Scaffold, 0x2C7, FunctionPropertyCommand_Formatter);
TARVO_KNX_APPLICATION_TELEGRAM(FunctionPropertyState_Read_Scaffold, 0x2C8, FunctionPropertyCommand_Formatter);
TARVO_KNX_APPLICATION_TELEGRAM(FunctionPropertyState_Response_Scaffold, 0x2C9, FunctionPropertyState_Response_Formatter);

// Device descriptors and restarts.
TARVO_KNX_APPLICATION_TELEGRAM(DeviceDescriptor_Read_Scaffold, 0x300, NullFormatter);
TARVO_KNX_APPLICATION_TELEGRAM(DeviceDescriptor_Response_Scaffold, 0x340, DeviceDescriptor_Response_Formatter);
TARVO_KNX_APPLICATION_TELEGRAM(RestartType0_Scaffold, 0x380, NullFormatter);
TARVO_KNX_APPLICATION_TELEGRAM(RestartType1_Scaffold, 0x381, RestartType1_Formatter);
TARVO_KNX_APPLICATION_TELEGRAM(RestartType1_Response_Scaffold, 0x3A1, RestartType1_Response_Formatter);

// Authorisation and keys.
TARVO_KNX_APPLICATION_TELEGRAM(Authorize_Request_Scaffold, 0x3D1, Authorize_Request_Formatter);
TARVO_KNX_APPLICATION_TELEGRAM(Authorize_Response_Scaffold, 0x3D2, Authorize_Response_Formatter);
TARVO_KNX_APPLICATION_TELEGRAM(Key_Write_Scaffold, 0x3D3, Key_Write_Formatter);
TARVO_KNX_APPLICATION_TELEGRAM(Key_Response_Scaffold, 0x3D4, Key_Response_Formatter);

// Properties.
TARVO_KNX_APPLICATION_TELEGRAM(PropertyValue_Read_Scaffold, 0x3D5, PropertyValue_Read_Formatter);
TARVO_KNX_APPLICATION_TELEGRAM(PropertyValue_Response_Scaffold, 0x3D6, PropertyValue_Data_Formatter);
TARVO_KNX_APPLICATION_TELEGRAM(PropertyValue_Write_Scaffold, 0x3D7, PropertyValue_Data_Formatter);
TARVO_KNX_APPLICATION_TELEGRAM(PropertyDescription_Read_Scaffold, 0x3D8, PropertyDescription_Read_Formatter);
TARVO_KNX_APPLICATION_TELEGRAM(PropertyDescription_Response_Scaffold, 0x3D9, PropertyDescription_Response_Formatter);

} // namespace knx
} // namespace tarvo
