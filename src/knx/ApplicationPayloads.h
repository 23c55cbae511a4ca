#pragma once

#include "knx/DataTailFormatter.h"
#include "knx/DeviceDescriptorType0_Formatter.h"
#include "knx/DeviceDescriptorType2_Formatter.h"
#include "knx/DeviceDescriptor_Response_Formatter.h"
#include "knx/FunctionPropertyState_Response_Formatter.h"
#include "knx/KeyFormatter.h"
#include "knx/Key_Write_Formatter.h"
#include "knx/LevelFormatter.h"
#include "knx/Memory_Read_Formatter.h"
#include "knx/ObjectPropertyFormatter.h"
#include "knx/PropertyDescription_Read_Formatter.h"
#include "knx/PropertyDescription_Response_Formatter.h"
#include "knx/PropertyValue_Read_Formatter.h"
#include "knx/RestartType1_Formatter.h"
#include "knx/RestartType1_Response_Formatter.h"
#include "knx/UserMemory_Read_Formatter.h"

namespace tarvo {
namespace knx {

// The payloads of the point-to-point device-management services that are a shared layout.

using Authorize_Request_Formatter = KeyFormatter;
using Authorize_Response_Formatter = LevelFormatter;
using Key_Response_Formatter = LevelFormatter;

using Memory_Data_Formatter = DataTailFormatter<Memory_Read_Formatter>;
using UserMemory_Data_Formatter = DataTailFormatter<UserMemory_Read_Formatter>;
using PropertyValue_Data_Formatter = DataTailFormatter<PropertyValue_Read_Formatter>;
using FunctionPropertyCommand_Formatter = DataTailFormatter<ObjectPropertyFormatter>;

} // namespace knx
} // namespace tarvo
