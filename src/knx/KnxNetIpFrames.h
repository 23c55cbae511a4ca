#pragma once

#include "knx/KnxNetIpBodies.h"
#include "knx/KnxNetIpFrame.h"

namespace tarvo {
namespace knx {

// The KNXnet/IP messages: one frame per body.

using SearchRequestFrame = KnxNetIpTypedFrame<SearchRequestBody>;
using SearchResponseFrame = KnxNetIpTypedFrame<SearchResponseBody>;
using DescriptionRequestFrame = KnxNetIpTypedFrame<DescriptionRequestBody>;
using DescriptionResponseFrame = KnxNetIpTypedFrame<DescriptionResponseBody>;

using GenericConnectRequestFrame = KnxNetIpTypedFrame<GenericConnectRequestBody>;
using TunnelingConnectRequestFrame = KnxNetIpTypedFrame<TunnelingConnectRequestBody>;
using ExtendedTunnelingConnectRequestFrame = KnxNetIpTypedFrame<ExtendedTunnelingConnectRequestBody>;
using ManagementConnectRequestFrame = KnxNetIpTypedFrame<ManagementConnectRequestBody>;
using VexoConnectRequestFrame = KnxNetIpTypedFrame<VexoConnectRequestBody>;

using NegativeConnectResponseFrame = KnxNetIpTypedFrame<NegativeConnectResponseBody>;
using GenericPositiveConnectResponseFrame = KnxNetIpTypedFrame<GenericPositiveConnectResponseBody>;
using TunnelingConnectResponseFrame = KnxNetIpTypedFrame<TunnelingConnectResponseBody>;
using ManagementConnectResponseFrame = KnxNetIpTypedFrame<ManagementConnectResponseBody>;

using ConnectionStateRequestFrame = KnxNetIpTypedFrame<ConnectionStateRequestBody>;
using ConnectionStateResponseFrame = KnxNetIpTypedFrame<ConnectionStateResponseBody>;
using DisconnectRequestFrame = KnxNetIpTypedFrame<DisconnectRequestBody>;
using DisconnectResponseFrame = KnxNetIpTypedFrame<DisconnectResponseBody>;

using GenericDataRequestFrame = KnxNetIpTypedFrame<GenericDataRequestBody>;
using DeviceConfigurationRequestFrame = KnxNetIpTypedFrame<DeviceConfigurationRequestBody>;
using TunnelingRequestFrame = KnxNetIpTypedFrame<TunnelingRequestBody>;
using VexoRequestFrame = KnxNetIpTypedFrame<VexoRequestBody>;

using GenericDataAckFrame = KnxNetIpTypedFrame<GenericDataAckBody>;
using DeviceConfigurationAckFrame = KnxNetIpTypedFrame<DeviceConfigurationAckBody>;
using TunnelingAckFrame = KnxNetIpTypedFrame<TunnelingAckBody>;
using VexoAckFrame = KnxNetIpTypedFrame<VexoAckBody>;

} // namespace knx
} // namespace tarvo
