/*
 * Recognises a device's negative answer by its number alone; both ends of the range count, so 8353
 * and 8366 match and 8367 does not.
 */
#include "services/ServicesErrorCodes.h"

namespace tarvo::services {

bool ServicesErrorCodes::isNegativeResponseError(int code)
{
    return code == NegativeResponse || (code >= FirstReturnCodeResponse && code <= LastReturnCodeResponse);
}

} // namespace tarvo::services
