#pragma once

#include <string>

namespace tarvo::services {

class Service;

/// The individual address to write under the service's input `key`, read by
/// extractIndividualAddress (ServicesException 8192 when it holds no address); 0 fails with
/// InvalidInputParameterException (8197) whose message is the key.
unsigned short requireIndividualAddress(const Service& service, const std::string& key);

} // namespace tarvo::services
