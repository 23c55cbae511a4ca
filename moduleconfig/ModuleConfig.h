#pragma once

#include "tarvo_mc.h"

#include <cstdint>
#include <vector>

class VanticServicePort;

namespace tarvo::moduleconfig {

/// The module configuration of the process: the service port and the module (individual
/// address) every operation addresses, the keys the host set, the allow-all flag, and what the
/// last identification found.
///
/// Each operation on the bus runs inside the OperationFrame of its row and reaches the module
/// only through the service-port facade, which records each failure of its own. An operation
/// returns 0, or the code of the first facade operation that failed (already recorded, so the
/// C functions pass it on as it is), after which nothing more is sent; its own failures
/// (refused authorisation, device not accepted, item of the wrong length, ...) are thrown.
/// A module that does not answer (NoAnswerException) ends every operation with that failure,
/// also where a refusal would let it go on (the identification, the security check, the OEM
/// production version): silence is never taken for an answer.
///
/// The keys, the FDSK and the lock octets never stay in a buffer of the object or of an
/// operation: every such buffer is wiped once sent, and the stored keys when cleared, replaced
/// and at exit.
///
/// No lock: the host calls the mc_ functions from one thread at a time.
class ModuleConfig
{
public:
    /// The device-type states of the last identification.
    static constexpr std::int32_t NotYetIdentified = 0;
    static constexpr std::int32_t Identified = 1;
    static constexpr std::int32_t AcceptedUnidentified = 2;
    static constexpr std::int32_t NotIdentified = 3;

    /// The access levels the authorisation must grant: 0 or 1 (device manufacturer).
    static constexpr std::uint8_t ManufacturerLevel = 1;
    /// The level of no authorisation.
    static constexpr std::uint8_t NoLevel = 255;

    ModuleConfig() = default;
    /// Wipes the stored keys.
    ~ModuleConfig();
    ModuleConfig(const ModuleConfig&) = delete;
    ModuleConfig& operator=(const ModuleConfig&) = delete;

    /// The object of the process, made on first use and never destroyed; its keys are wiped at
    /// an idle exit (VanticExit).
    static ModuleConfig& instance();

    // The state the host sets.

    void allowAllDevices(bool allow) { _allowAll = allow; }
    bool areAllDevicesAllowed() const { return _allowAll; }
    void setServicePort(int handle) { _servicePort = handle; }
    int getServicePort() const { return _servicePort; }
    void setIndAddr(std::uint16_t address) { _target = address; }
    std::uint16_t getIndAddr() const { return _target; }
    void setAuthKey(std::uint32_t key);
    void clearAuthKey();
    bool hasAuthKey() const { return _authKeySet; }
    /// A copy of the 16 octets at key; null fails with the C boundary's null code.
    void setAuthKeyOemProd(const std::uint8_t* key);
    void clearAuthKeyOemProd();
    bool hasAuthKeyOemProd() const { return !_oemKey.empty(); }

    // What the last identification found.

    std::int32_t getDeviceTypeState() const { return _deviceTypeState; }
    std::uint16_t getDeviceType() const { return _deviceType; }
    std::uint8_t getDeviceTypeExtension() const { return _deviceTypeExtension; }
    std::uint16_t getOemProductionVersion() const { return _oemProductionVersion; }

    /// Identifies the module at the stored address with procedures::ReadDeviceId on the
    /// facade's service port (the services' own settings), as one of the facade's operations
    /// (VanticServicePort::Operation), and stores state, type and extension; a failure keeps
    /// those of the identification before.
    void readDeviceType(VanticServicePort& port);
    /// Throws Poco::Exception "\nDevice is not a KNX VEXO Module or Q-3" unless the
    /// stored type is accepted or the state is AcceptedUnidentified.
    void validataDeviceType() const;

    // Single reads of the module: one element at start index 1, the facade's code.

    int readProperty(VanticServicePort& port, std::uint8_t objectIndex, std::uint8_t propertyId, std::uint8_t* data,
                     std::uint32_t* length);
    int readExtendedProperty(VanticServicePort& port, std::uint16_t objectType, std::uint16_t objectInstance,
                             std::uint16_t propertyId, std::uint8_t* data, std::uint32_t* length);
    /// False without a request for the non-secure module types with extension 0; otherwise
    /// whether the security object's description can be read. A read that the module did not
    /// answer throws NoAnswerException with the facade's code.
    bool readIsSecurityDevice(VanticServicePort& port);

    // The operations (see the class for their results).

    /// The items whose buffers the record names, each through a local buffer and copied whole:
    /// an answer of another length fails (15, or 6 for a longer one), leaving the buffers of
    /// that item and those after it untouched. Null record: the null code.
    /// On the OEM production path (isOnOemPath) the items are read under one OEM
    /// authorisation, an item answered with another length failing with 15 in the same way.
    int readConfig(mc_t* record);
    /// The authorisation, the items the record names, the FDSK, then the new authorisation key
    /// (null: none) at level 1. The new OEM key is not used on the plain path.
    /// On the OEM production path: under one OEM authorisation, the new OEM key (null: none),
    /// then the items and the FDSK last; the new authorisation key is not used.
    int writeConfig(const mc_t& record, const std::uint32_t* newKey, const std::uint8_t* newOemKey);
    int writeConfig(const mc_t& record) { return writeConfig(record, nullptr, nullptr); }
    int writeConfig(const mc_t& record, const std::uint32_t* newKey) { return writeConfig(record, newKey, nullptr); }
    int writeConfig(const mc_t& record, const std::uint8_t* newOemKey)
    {
        return writeConfig(record, nullptr, newOemKey);
    }
    /// The key write at the level the authorisation granted (NoLevel without a key).
    int writeAuthKey(std::uint32_t newKey);
    /// The lock state; written only when the module answered its 3 octets.
    int readFdskLock(bool* locked);
    /// The lock command with the 16 octets at lock.
    int lockFdskWrite(const std::uint8_t* lock);

    // The OEM production path (procedures::OemProduction). Every operation that identifies
    // reads the production version of a module of the OEM-capable model afresh and stores 0
    // for any other device, so the path is chosen for the module addressed. Each OEM
    // authorisation that was opened is ended on every way out but that of a module which
    // stopped answering.

    /// Whether the module identified has the OEM production path.
    bool isOemProdSupported();
    /// Under one OEM authorisation, the new OEM key (16 octets; null: none) written to the
    /// module. A module without the path fails with Poco::Exception code 9 "Device doen't
    /// support OEM production properties" before anything is sent to it.
    int writeAuthKeyOemProd(const std::uint8_t* newOemKey);
    /// Whether the stored production version is that of a module with the OEM production path.
    bool isOnOemPath() const;

    // The KNX QR text and its QR code. None of these uses the object's state or the bus; the
    // buffers are written only once the whole computation has succeeded. A null text throws the
    // standard logic error of a string made from null; any other null pointer the C boundary's
    // null code. Every buffer of the library's own that held the text or the FDSK is wiped.

    /// The 41-character human form ("-" separators) of the 6-octet serial number and the
    /// 16-octet FDSK, with its NUL: 42 bytes at text.
    void fromSerialFDSKtoHumanQRString(const std::uint8_t* serial, const std::uint8_t* fdsk, char* text);
    /// Serial number and FDSK of the human form.
    void fromQRHumanString(const char* text, std::uint8_t* serial, std::uint8_t* fdsk);
    /// The QR code of the human form as SVG mark-up or as ASCII art (the full block, 0xDB, for
    /// dark modules), into buffer with *length its capacity: a capacity not above the rendered
    /// length throws tarvo::access::AccessPortException 6 and changes nothing; otherwise the
    /// text, its NUL and zeros fill the capacity, and *length becomes the text's length.
    void encodeSVGString(const char* text, char* buffer, std::uint32_t* length);
    void encodeAsciiString(const char* text, char* buffer, std::uint32_t* length);

private:
    friend class OperationFrame;

    /// Frame step 4: identification, then validation or, with the allow-all flag, acceptance.
    void identify(VanticServicePort& port, bool acceptsUnidentified);
    /// The authorisation step: with a stored key, the facade's code of the request (recorded by
    /// the facade), and once it was answered the level granted, which must be 0 or 1 (else the
    /// wrong-key failure); without one nothing is sent, 0 and level NoLevel.
    int authorise(VanticServicePort& port, std::uint8_t& level);
    /// A command of the FDSK function with the 16 key octets, answered into a wiped buffer.
    int fdskCommand(VanticServicePort& port, std::uint8_t command, const std::uint8_t* key);
    /// Frame step 5: the production version of a module of the OEM-capable model (0 when it
    /// cannot be read, which is logged and not passed on, unless the module did not answer:
    /// NoAnswerException), 0 for any other device.
    void refreshOemProductionVersion(VanticServicePort& port);
    /// The OEM branches of readConfig and writeConfig.
    void readConfigOem(VanticServicePort& port, mc_t& record);
    void writeConfigOem(VanticServicePort& port, const mc_t& record, const std::uint8_t* newOemKey);

    bool _allowAll = false;
    int _servicePort = -1;
    std::uint16_t _target = 0xFFFF;
    std::int32_t _deviceTypeState = NotYetIdentified;
    std::uint16_t _deviceType = 0;
    std::uint8_t _deviceTypeExtension = 0;
    std::uint16_t _oemProductionVersion = 0;
    bool _authKeySet = false;
    std::uint32_t _authKey = 0;
    std::vector<std::uint8_t> _oemKey;
};

} // namespace tarvo::moduleconfig
