#pragma once

// The KNXnet/IP frame and its bodies: what the KNXnet/IP ports build and read.

#include "frame/knxnetip/DatagramCheck.h"
#include "frame/knxnetip/DescriptionResponseBody.h"
#include "frame/knxnetip/ExtendedSearchRequestBody.h"
#include "frame/knxnetip/ExtendedSearchResponseBody.h"
#include "frame/knxnetip/KnxNetIpFrame.h"
#include "frame/knxnetip/SearchResponseBody.h"
#include "frame/knxnetip/SecureWrapperBody.h"
#include "frame/knxnetip/SessionAuthenticateBody.h"
#include "frame/knxnetip/SessionRequestBody.h"
#include "frame/knxnetip/SessionResponseBody.h"
#include "frame/knxnetip/SessionStatusBody.h"
#include "frame/knxnetip/TimerNotifyBody.h"
#include "frame/knxnetip/TunnelingFeatureBody.h"
