/*
 * Sorts KNXnet/IP statuses into success and failure: 0x27 returns just like 0x00, while 0x21
 * throws.
 */
#include "access/ip/tunneling/details/KnxNetIpStatus.h"

#include "access/core/ExceptionBuilder.h"

namespace tarvo::access {

void validateStatusCode(std::uint8_t status)
{
    if (status == KnxNetIpStatus::NoError || status == KnxNetIpStatus::KnxConnectionError)
        return;
    ExceptionBuilder::throwKnxNetIpException(status);
}

} // namespace tarvo::access
