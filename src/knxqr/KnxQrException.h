#pragma once

#include "utility/ExceptionTable.h"

namespace tarvo::knxqr {

// The KNX QR text exception family. One row per class: class, base, code it is raised with,
// name() text; every base precedes the classes derived from it. Classes the library never
// raises keep code 0. Every raise passes the code alone, so the display text is the name
// and no part of the text in question ever reaches an error text or a log.
#define TARVO_KNXQR_EXCEPTIONS(X)                                                                                    \
    X(KnxQrException, Poco::Exception, 0, "tarvoKnxQr exception")                                                  \
    X(ChecksumException, KnxQrException, 0x100001, "KnxQr checksum exception")                                     \
    X(InvalidParamException, KnxQrException, 0, "KnxQr invalid parameter exception")                               \
    X(InvalidFDSKException, InvalidParamException, 0, "KnxQr invalid FDSK excpetion")                              \
    X(InvalidSerialException, InvalidParamException, 0, "KnxQr invalid serial number exception")                   \
    X(InvalidQRHumanException, InvalidParamException, 0x100103, "KnxQr invalid human readable QR exception")       \
    X(InvalidQRException, InvalidParamException, 0x100104, "KnxQr invalid QR exception")

TARVO_KNXQR_EXCEPTIONS(TARVO_DECLARE_EXCEPTION_ROW)

} // namespace tarvo::knxqr
