#pragma once

#include "access/ip/tunneling/details/KnxNetIpConnector.h"

namespace tarvo::test {

/// Times short enough for fast tests against the fake server; no keep-alive unless a test
/// asks for one.
inline access::KnxNetIpConnector::Timeouts fastTimeouts()
{
    access::KnxNetIpConnector::Timeouts t;
    t.connect = 400;
    t.disconnect = 200;
    t.connectionState = 300;
    t.dataAck = 200;
    t.featureResponse = 300;
    t.keepAliveTick = 600000;
    t.connectResponsePause = 0;
    return t;
}

} // namespace tarvo::test
