#pragma once

#include "knx/ChannelRequestBody.h"
#include "knx/ChannelStatusBody.h"
#include "knx/ConnectRequestBody.h"
#include "knx/ConnectionStructures.h"
#include "knx/DataAckBody.h"
#include "knx/DataRequestBody.h"
#include "knx/DeviceDescriptionBody.h"
#include "knx/HpaiBody.h"
#include "knx/KnxNetIpBody.h"
#include "knx/PositiveConnectResponseBody.h"

namespace tarvo {
namespace knx {

// The KNXnet/IP bodies: each is a body layout bound to its service type.

using SearchRequestBody = ServiceBody<HpaiBody, 0x0201>;
using DescriptionRequestBody = ServiceBody<HpaiBody, 0x0203>;
using SearchResponseBody = ServiceBody<DeviceDescriptionBody<HpaiBody>, 0x0202>;
using DescriptionResponseBody = ServiceBody<DeviceDescriptionBody<KnxNetIpBody>, 0x0204>;

using GenericConnectRequestBody = ConnectRequestBodyWith<GenericCRI>;
using TunnelingConnectRequestBody = ConnectRequestBodyWith<TunnelingCRI>;
using ExtendedTunnelingConnectRequestBody = ConnectRequestBodyWith<ExtendedTunnelingCRI>;
using ManagementConnectRequestBody = ConnectRequestBodyWith<ManagementCRI>;
using VexoConnectRequestBody = ConnectRequestBodyWith<VexoCRI>;

using NegativeConnectResponseBody = ServiceBody<ChannelStatusBody, 0x0206>;
using GenericPositiveConnectResponseBody = PositiveConnectResponseBodyWith<GreedyFormatter>;
using TunnelingConnectResponseBody = PositiveConnectResponseBodyWith<TunnelingCRD>;
using ManagementConnectResponseBody = PositiveConnectResponseBodyWith<ManagementCRD>;

using ConnectionStateRequestBody = ServiceBody<ChannelRequestBody, 0x0207>;
using ConnectionStateResponseBody = ServiceBody<ChannelStatusBody, 0x0208>;
using DisconnectRequestBody = ServiceBody<ChannelRequestBody, 0x0209>;
using DisconnectResponseBody = ServiceBody<ChannelStatusBody, 0x020A>;

// Service type 0: the sender sets the real one, and any header service type is accepted.
using GenericDataRequestBody = ServiceBody<DataRequestBody, 0x0000>;
using DeviceConfigurationRequestBody = ServiceBody<DataRequestBody, 0x0310>;
using TunnelingRequestBody = ServiceBody<DataRequestBody, 0x0420>;
using VexoRequestBody = ServiceBody<DataRequestBody, 0xF080>;

using GenericDataAckBody = ServiceBody<DataAckBody, 0x0000>;
using DeviceConfigurationAckBody = ServiceBody<DataAckBody, 0x0311>;
using TunnelingAckBody = ServiceBody<DataAckBody, 0x0421>;
using VexoAckBody = ServiceBody<DataAckBody, 0xF081>;

} // namespace knx
} // namespace tarvo
