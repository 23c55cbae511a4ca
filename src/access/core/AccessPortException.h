/*
 * Builds a family of exception classes from a single table, which is expanded here for the
 * declarations and in the source file for the definitions, so the two cannot drift apart. The
 * hierarchy is what handlers work with: AccessPortException catches every class of the table,
 * KnxNetIpException the KNXnet/IP errors, and NegativeResponseException the refusals with codes
 * 0x1101 to 0x110E. A new failure takes one new row, placed after its base, and nothing else in
 * either expansion.
 */
#pragma once

#include "utility/ExceptionTable.h"

namespace tarvo::access {

// The access exception family: every failure of a port, of its transport and of the local
// management of its interface. One row per class: class, base, default code, name() text.
// Rows are ordered so that every base precedes the classes derived from it.
//
// Classes whose code is never chosen by the library itself (AvaiablePortsException,
// InterfaceNotConnectedException, KnxNetIpException, DeviceAuthenticationCodeInvalidException,
// AuthenticationFailedException) take free codes of the block; KnxNetIpException is raised
// with the unknown status value as its code instead.
#define TARVO_ACCESS_EXCEPTIONS(X)                                                                                    \
    X(AccessPortException, Poco::Exception, 0x1000, "tarvoAccess exception")                                         \
    X(AvaiablePortsException, AccessPortException, 0x1001, "There are no available access ports")                   \
    X(PortOpenException, AccessPortException, 0x1002, "The port is not open")                                        \
    X(InterfaceNotConnectedException, AccessPortException, 0x1018, "The interface is not connected")                 \
    X(UnsupportedPortTypeException, AccessPortException, 0x1003, "The port type is not supported")                   \
    X(UnsupportedProtocolException, AccessPortException, 0x1004, "The protocol is not supported")                    \
    X(UnsupportedLayerException, AccessPortException, 0x1005, "The layer is not supported")                          \
    X(ProtocolWriteValidationException, AccessPortException, 0x1006, "Protocol write validation failed")             \
    X(UnsupportedLocalDeviceMgmtPropertyException, AccessPortException, 0x1007,                                      \
      "The local device management property is not supported")                                                       \
    X(WriteLocalDeviceMgmtException, AccessPortException, 0x1008, "Write local device management failed")           \
    X(NoResponseLocalDeviceException, AccessPortException, 0x1009, "No response from local device")                  \
    X(LDataConfirmTimeoutException, AccessPortException, 0x100A, "L_Data.con timeout")                               \
    X(InvalidTelegramException, AccessPortException, 0x1016, "Invalid Telegram")                                     \
    X(TelegramTimeoutException, AccessPortException, 0x1017, "Telegram timeout")                                     \
    X(NoPreferredProtocolFoundException, AccessPortException, 0x1023, "No preferred protocol found")                 \
    X(NoPreferredLayerFoundException, AccessPortException, 0x1024, "No preferred layer found")                       \
    X(ProtocolNotSetException, AccessPortException, 0x1025, "The protocol is not set")                               \
    X(LRawConfirmTimeoutException, AccessPortException, 0x10F0, "L_Raw.con timeout")                                 \
    X(KnxNetIpException, AccessPortException, 0x1019, "KNXnet/IP exception")                                         \
    X(NegativeResponseException, AccessPortException, 0x1100, "Negative Response")                                   \
    X(AnyErrorException, KnxNetIpException, 0x100B,                                                                  \
      "Any further undefined, possibly implementation specific error has occurred")                                   \
    X(HostProtocolTypeException, KnxNetIpException, 0x100C, "The requested host protocol is not supported")          \
    X(VersionNotSupportedException, KnxNetIpException, 0x100D, "The requested protocol version is not supported")    \
    X(SequenceNumberException, KnxNetIpException, 0x100E, "The received sequence number is out of order")            \
    X(ConnectionTypeException, KnxNetIpException, 0x100F, "The device does not support the requested connection type") \
    X(ConnectionOptionException, KnxNetIpException, 0x1010,                                                          \
      "The device does not support one or more requested connection options")                                         \
    X(NoMoreConnectionsException, KnxNetIpException, 0x1011, "Device can not open any more connections")            \
    X(DeviceManagementAlreadyOpenException, NoMoreConnectionsException, 0x1011,                                      \
      "Device management connection already used by other client")                                                   \
    X(TunnelingLayerException, KnxNetIpException, 0x1012, "The device does not support the requested tunneling layer") \
    X(ConnectionIdException, KnxNetIpException, 0x1013,                                                              \
      "The device cannot find an active data connection with the specified ID")                                       \
    X(DataConnectionException, KnxNetIpException, 0x1014,                                                            \
      "The device detects an error concerning the data connection with the specified ID")                             \
    X(KnxConnectionException, KnxNetIpException, 0x1015, "No connection to the KNX bus")                             \
    X(NoMoreUniqueConnectionsException, KnxNetIpException, 0x1027, "Device has no more now unique additional addresses") \
    X(AuthorisationErrorException, KnxNetIpException, 0x1028,                                                        \
      "The client is not authorized to use the requested individual address")                                         \
    X(TunnellingAddressException, KnxNetIpException, 0x1029,                                                         \
      "The requested individual address is not a tunneling individual address")                                       \
    X(ConnectionInUseException, KnxNetIpException, 0x102A, "The requested individual address is in use")             \
    X(DeviceAuthenticationCodeInvalidException, KnxNetIpException, 0x101A, "The device authentication code is invalid") \
    X(AuthenticationFailedException, KnxNetIpException, 0x101B, "The authentication failed")                         \
    X(NegativeResponseMemoryErrorException, NegativeResponseException, 0x1101, "NegativeResponse: Memory error")     \
    X(NegativeResponseCommandInvalidException, NegativeResponseException, 0x1102, "NegativeResponse: Command invalid") \
    X(NegativeResponseCommandImpossibleException, NegativeResponseException, 0x1103,                                 \
      "NegativeResponse: Command impossible")                                                                         \
    X(NegativeResponseLengthExceedsMaxApduException, NegativeResponseException, 0x1104,                              \
      "NegativeResponse: Device capabilities")                                                                        \
    X(NegativeResponseDataOverflowException, NegativeResponseException, 0x1105, "NegativeResponse: Data overflow")   \
    X(NegativeResponseDataMinException, NegativeResponseException, 0x1106, "NegativeResponse: Out of MinRange")      \
    X(NegativeResponseDataMaxException, NegativeResponseException, 0x1107, "NegativeResponse: Out of MaxRange")      \
    X(NegativeResponseDataVoidException, NegativeResponseException, 0x1108, "NegativeResponse: Void data")           \
    X(NegativeResponseTemporarilyNotAvailableException, NegativeResponseException, 0x1109,                           \
      "NegativeResponse: Temporarily not available")                                                                  \
    X(NegativeResponseAccessWriteOnlyException, NegativeResponseException, 0x110A, "NegativeResponse: Write only")   \
    X(NegativeResponseAccessReadOnlyException, NegativeResponseException, 0x110B, "NegativeResponse: Read only")     \
    X(NegativeResponseAccessDeniedException, NegativeResponseException, 0x110C, "NegativeResponse: Access denied")   \
    X(NegativeResponseAddressVoidException, NegativeResponseException, 0x110D, "NegativeResponse: Void address")     \
    X(NegativeResponseDataTypeConflictException, NegativeResponseException, 0x110E,                                 \
      "NegativeResponse: Data type conflict")

// Expands to one class per row in table order, and a base must be complete before a class derives
// from it, so moving KnxNetIpException below AnyErrorException would not compile. Codes do not
// follow the row order (0x1018 stands between 0x1002 and 0x1003), so look through the whole table
// before taking a free one. They are not unique either: DeviceManagementAlreadyOpenException
// shares 0x1011 with its base NoMoreConnectionsException. Only the class or text tells these two
// apart, and a handler for the derived one must come before the handler for the base.
TARVO_ACCESS_EXCEPTIONS(TARVO_DECLARE_EXCEPTION_ROW)

} // namespace tarvo::access
