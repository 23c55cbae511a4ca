/*
 * Declares the exception classes of the services from one table, in which a row gives class, base,
 * default code and text. The table takes the macro to apply as its parameter X: this header passes
 * one that declares a class per row, and the source file passes one that implements it, so both
 * always cover the same rows. The bases form groups for catching: a handler for
 * NoResponseFromDeviceException also gets a negative confirmation and a response time-out, and one
 * for NegativeResponseException also gets the specific refusals of a device.
 */
#pragma once

#include "utility/ExceptionTable.h"

namespace tarvo::services {

// The services exception family: every failure of a device-management service. Its codes are
// the error codes the C interface returns for a failed service. One row per class: class, base,
// default code, name() text. Every base precedes the classes derived from it.
//
// UnknownServiceTypeException, ObjectTypeNotSupportedException and
// PropertyIdNotSupportedException are never raised by the library; they take the free codes
// 8193, 8199 and 8200 of the block.
#define TARVO_SERVICES_EXCEPTIONS(X)                                                                                 \
    X(ServicesException, Poco::Exception, 8192, "tarvoServices exception")                                          \
    X(UnknownServiceTypeException, ServicesException, 8193, "Unknown service type")                                 \
    X(AccessPortNotSetException, ServicesException, 8205, "Access port not set")                                    \
    X(KernelManagerNotSetException, ServicesException, 8207, "Kernel manager not set")                              \
    X(ServicePortNotSetException, ServicesException, 8194, "Service port not set")                                  \
    X(OperationCancelledException, ServicesException, 8195, "Operation canceled")                                   \
    X(InvalidInputParameterException, ServicesException, 8197, "Invalid input parameter")                           \
    X(NoResponseFromDeviceException, ServicesException, 8196, "No response from device")                            \
    X(NegativeConfirmException, NoResponseFromDeviceException, 8196,                                               \
      "No response from device (received negative L_Data.con)")                                                     \
    X(ResponseTimeoutException, NoResponseFromDeviceException, 8196, "No response from device")                    \
    X(DeviceErrorException, ServicesException, 8198, "Device error")                                                \
    X(ObjectTypeNotSupportedException, ServicesException, 8199,                                                    \
      "The object type is not supported by the remote device")                                                       \
    X(PropertyIdNotSupportedException, ServicesException, 8200, "The PID is not supported by the remote device")    \
    X(NoDeviceInProgModeException, ServicesException, 8201, "No device in programming mode")                        \
    X(MoreDevicesInProgModeException, ServicesException, 8202, "More than one device in programming mode")          \
    X(WriteIndAddrFailedException, ServicesException, 8203, "Writing individual address failed")                    \
    X(WriteDomainAddrFailedException, ServicesException, 8204, "Writing domain address failed")                     \
    X(NegativeResponseException, ServicesException, 8206, "Negative Response")                                      \
    X(DisconnectedException, ServicesException, 8208, "Connection Disconnected")                                    \
    X(IndividualAddressAlreadyUsedException, ServicesException, 8209,                                              \
      "Individual Address is already used by another device")                                                        \
    X(NegativeResponseDeviceProtectedException, NegativeResponseException, 8224,                                   \
      "NegativeResponse: The device is protected and no valid key is known")                                         \
    X(NegativeResponseMemoryErrorException, NegativeResponseException, 8353, "NegativeResponse: Memory error")      \
    X(NegativeResponseCommandInvalidException, NegativeResponseException, 8354, "NegativeResponse: Command invalid") \
    X(NegativeResponseCommandImpossibleException, NegativeResponseException, 8355,                                 \
      "NegativeResponse: Command impossible")                                                                        \
    X(NegativeResponseLengthExceedsMaxApduException, NegativeResponseException, 8356,                              \
      "NegativeResponse: Device capabilities")                                                                       \
    X(NegativeResponseDataOverflowException, NegativeResponseException, 8357, "NegativeResponse: Data overflow")    \
    X(NegativeResponseDataMinException, NegativeResponseException, 8358, "NegativeResponse: Out of MinRange")       \
    X(NegativeResponseDataMaxException, NegativeResponseException, 8359, "NegativeResponse: Out of MaxRange")       \
    X(NegativeResponseDataVoidException, NegativeResponseException, 8360, "NegativeResponse: Void data")            \
    X(NegativeResponseTemporarilyNotAvailableException, NegativeResponseException, 8361,                           \
      "NegativeResponse: Temporarily not available")                                                                 \
    X(NegativeResponseAccessWriteOnlyException, NegativeResponseException, 8362, "NegativeResponse: Write only")    \
    X(NegativeResponseAccessReadOnlyException, NegativeResponseException, 8363, "NegativeResponse: Read only")      \
    X(NegativeResponseAccessDeniedException, NegativeResponseException, 8364, "NegativeResponse: Access denied")    \
    X(NegativeResponseAddressVoidException, NegativeResponseException, 8365, "NegativeResponse: Void address")      \
    X(NegativeResponseDataTypeConflictException, NegativeResponseException, 8366,                                  \
      "NegativeResponse: Data type conflict")                                                                        \
    X(NegativeResponseUnsupportedEraseCodeException, NegativeResponseException, 8448,                              \
      "NegativeResponse: Unsupported erase code")                                                                    \
    X(NegativeResponseInvalidChannelException, NegativeResponseException, 8449, "NegativeResponse: Invalid channel")

// A code does not identify a class: NoResponseFromDeviceException, NegativeConfirmException and
// ResponseTimeoutException share 8196, so telling them apart takes the type. ServicesErrorCodes
// tests 8206 and the run 8353 to 8366 by number and knows nothing of the bases, so a new negative
// response outside that run is not counted there unless its test changes too. Rows follow the
// order of derivation, not of codes, and a base moved below its derived class would not be
// declared in time. Within the table, each row but the last needs its trailing backslash, and a
// line comment would swallow the rows after it.
TARVO_SERVICES_EXCEPTIONS(TARVO_DECLARE_EXCEPTION_ROW)

} // namespace tarvo::services
