/*
 * Reads and writes the production items, keys and FDSK lock of one KNX module, and converts
 * between serial number, FDSK and QR text. Each public bus operation passes its work as a lambda
 * to OperationFrame::run, and the identification and production version stored in the object
 * decide what that work may do. isOnOemPath() splits reading and writing of the configuration into
 * a plain path, where writes are authorised with _authKey, and an OEM path that runs under
 * OemAuthorization with _oemKey. The address and keys must therefore be set before an operation
 * starts. On the plain path the first non-zero facade code ends the work and is returned, while
 * failures found here are thrown. The QR functions at the end use neither the bus nor this state.
 */
#include "ModuleConfig.h"

#include "FdskFunction.h"
#include "FunctionPropertyExchange.h"
#include "ModuleIdentity.h"
#include "NoAnswerException.h"
#include "OperationFrame.h"
#include "ProductionItem.h"
#include "VanticBoundary.h"
#include "VanticExit.h"
#include "VanticHelper.h"
#include "VanticServicePort.h"
#include "access/core/AccessPortException.h"
#include "knxqr/KnxQRString.h"
#include "knxqr/QREncoder.h"
#include "procedures/OemAuthorization.h"
#include "procedures/OemProduction.h"
#include "procedures/ReadDeviceId.h"
#include "services/ServicePort.h"
#include "tarvo_error.h"
#include "utility/Lasting.h"
#include "utility/ScopedWipe.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/SingletonHolder.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace tarvo::moduleconfig {

namespace {

using Operation = OperationFrame::Operation;
using procedures::OemAuthorization;
using procedures::OemProduction;

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.moduleconfig");
    return instance;
}

// Settles at build time what compose() and prepareAnswer() would otherwise assert during an
// exchange: 2 head octets of at most 3, 16 key octets of at most 16, 3 answer octets of at most
// 255.
static_assert(FdskFunction::HeadLength <= FunctionPropertyExchange::MaxHeadLength &&
                  FdskFunction::KeyLength <= FunctionPropertyExchange::MaxValueLength &&
                  FdskFunction::LockAnswerLength <= FunctionPropertyExchange::MaxAnswerRoom,
              "every command and answer of the FDSK function fits an exchange");

/// An exchange with the FDSK function of the module at target.
FunctionPropertyExchange fdskFunction(VanticServicePort& port, std::uint16_t target)
{
    // The class cannot be copied, so the exchange has to be returned as an unnamed temporary,
    // which is built directly in the caller's variable. Returning a named local would not compile.
    return FunctionPropertyExchange(port, target, FdskFunction::SecurityObjectType,
                                    FdskFunction::SecurityObjectInstance, FdskFunction::PropertyId);
}

/// Items are read into this first, so that a caller's buffer gets a whole item or nothing.
using ItemBuffer = std::array<std::uint8_t, 16>;

using knxqr::KnxQRString;

/// The human form of a QR text without its separators; the string takes the text as it is, so
/// a null text throws the standard logic error.
std::string qrTextOf(const char* human)
{
    std::string text(human);
    // Declared after the string, so it is destroyed first and still finds the string alive, also
    // when the conversion throws.
    const utility::ScopedWipe<std::string> wipeText(text);
    return KnxQRString::QRHumanStringtoQRString(text, KnxQRString::Separator);
}

/// The rendering of a human form into the caller's buffer by the capacity rule.
template <typename Render>
void renderInto(const char* human, char* buffer, std::uint32_t* length, Render&& render)
{
    // The text is converted before the two pointers are checked, so a null text is reported ahead
    // of a null buffer or length.
    std::string text = qrTextOf(human);
    const utility::ScopedWipe<std::string> wipeText(text);
    VanticBoundary::checkPointer(buffer, "buffer");
    VanticBoundary::checkPointer(length, "length");
    std::string rendered = render(text);
    const utility::ScopedWipe<std::string> wipeRendered(rendered);
    // Equality is refused too, because the NUL needs a place: a rendering of 100 characters needs
    // a capacity of at least 101.
    if (*length <= rendered.size())
        throw access::AccessPortException("The specified buffer is too small to hold the data",
                                          TARVO_ERROR_BUFFER_TOO_SMALL);
    // The copy takes *length as the capacity, so it has to come before *length is replaced by the
    // text's length.
    VanticHelper::copyString(rendered, buffer, *length);
    *length = static_cast<std::uint32_t>(rendered.size());
}

} // namespace

ModuleConfig::~ModuleConfig()
{
    clearAuthKey();
    clearAuthKeyOemProd();
}

ModuleConfig& ModuleConfig::instance()
{
    // The holder is kept, so it never deletes the object: a call may still be running on another
    // thread while the process ends. The keys are wiped at exit all the same, when no call is
    // using a service port then (VanticExit).
    static Poco::SingletonHolder<ModuleConfig>& holder =
        utility::lasting(std::make_unique<Poco::SingletonHolder<ModuleConfig>>());
    // The initialiser of the static runs once, so the exit action is registered on the first call
    // and not again on later ones.
    static const bool wipedAtExit = [] {
        VanticExit::whenIdle([] {
            ModuleConfig& config = *holder.get();
            config.clearAuthKey();
            config.clearAuthKeyOemProd();
        });
        return true;
    }();
    (void)wipedAtExit;
    return *holder.get();
}

void ModuleConfig::setAuthKey(std::uint32_t key)
{
    utility::secureWipe(&_authKey, sizeof _authKey);
    _authKey = key;
    // This flag, and not the value, tells whether a key is stored, so a key of 0 is kept and sent
    // like any other.
    _authKeySet = true;
}

void ModuleConfig::clearAuthKey()
{
    utility::secureWipe(&_authKey, sizeof _authKey);
    _authKeySet = false;
}

void ModuleConfig::setAuthKeyOemProd(const std::uint8_t* key)
{
    // Checked before the clearing, so a null key leaves the stored one in place.
    VanticBoundary::checkPointer(key, "key");
    clearAuthKeyOemProd();
    _oemKey.reserve(MC_OEM_KEY_LENGTH);
    _oemKey.assign(key, key + MC_OEM_KEY_LENGTH);
}

void ModuleConfig::clearAuthKeyOemProd()
{
    // The wipe has to come before clear(), which only sets the size to 0 and leaves the octets in
    // the storage. The empty vector then stands for no key set.
    utility::secureWipe(_oemKey);
    _oemKey.clear();
}

// Identification and validation

void ModuleConfig::readDeviceType(VanticServicePort& port)
{
    // One of the facade's operations, so that a release cancels the identification and waits
    // for its end before the kernel manager under its service port goes.
    const VanticServicePort::Operation operation(port);
    // Works on the service port held by the operation, so it must not outlive it. Being declared
    // second, it is destroyed first.
    procedures::ReadDeviceId identification(operation.servicePort());
    identification.run(_target);
    _deviceTypeState = identification.getDeviceTypeState();
    _deviceType = identification.getDeviceType();
    _deviceTypeExtension = identification.getDeviceTypeExtension();
}

void ModuleConfig::validataDeviceType() const
{
    // AcceptedUnidentified passes without a look at the type. In every other state, NotIdentified
    // included, the stored type alone decides.
    if (_deviceTypeState == AcceptedUnidentified || ModuleIdentity::isAccepted(_deviceType))
        return;
    throw Poco::Exception("\nDevice is not a KNX VEXO Module Q-1, Q-2 or Q-3");
}

void ModuleConfig::identify(VanticServicePort& port, bool acceptsUnidentified)
{
    readDeviceType(port);
    // With the allow-all flag nothing is validated, so a module identified as some other type
    // passes with its state unchanged. NotIdentified becomes AcceptedUnidentified only if the
    // operation accepts that; otherwise the state stays NotIdentified, and still nothing is thrown
    // here.
    if (!_allowAll)
        validataDeviceType();
    else if (acceptsUnidentified && _deviceTypeState == NotIdentified)
        _deviceTypeState = AcceptedUnidentified;
}

// Single reads

int ModuleConfig::readProperty(VanticServicePort& port, std::uint8_t objectIndex, std::uint8_t propertyId,
                               std::uint8_t* data, std::uint32_t* length)
{
    return port.propertyValueRead(_target, objectIndex, propertyId, 1, 1, data, length);
}

int ModuleConfig::readExtendedProperty(VanticServicePort& port, std::uint16_t objectType,
                                       std::uint16_t objectInstance, std::uint16_t propertyId, std::uint8_t* data,
                                       std::uint32_t* length)
{
    return port.extPropertyValueRead(_target, objectType, objectInstance, propertyId, 1, 1, data, length);
}

bool ModuleConfig::readIsSecurityDevice(VanticServicePort& port)
{
    if (ModuleIdentity::isNonSecure(_deviceType, _deviceTypeExtension))
        return false;
    ext_property_description_t description{};
    const int code = port.extPropertyDescriptionRead(_target, FdskFunction::SecurityObjectType,
                                                     FdskFunction::SecurityObjectInstance,
                                                     FdskFunction::SecurityCheckProperty, 0, &description);
    // Silence tells nothing of the module's security.
    if (isNoAnswerCode(code))
        throw NoAnswerException(fmt::format("The security check returned {}", code), code);
    // Any other code that got this far counts as a module without security and not as a failure,
    // so callers see false and never the code. The content of the description is not used.
    return code == 0;
}

// Keys

int ModuleConfig::authorise(VanticServicePort& port, std::uint8_t& level)
{
    // Set first, so that the way out without a stored key also leaves the caller a defined level.
    level = NoLevel;
    if (!_authKeySet)
        return 0;
    // A failed request is the operation's failure, as the facade recorded it: the key was not
    // even tried.
    if (const int code = port.authorize_request(_target, _authKey, &level))
        return code;
    // A lower number is the higher right: 0 and 1 pass, 2 is already refused. The 255 set above
    // would be refused as well, should a request succeed without giving a level.
    if (level > ManufacturerLevel)
        throw Poco::Exception(fmt::format(
            "Maybe wrong access key. Access level 1 (device manufacturer) is needed. (got: {})", level));
    return 0;
}

int ModuleConfig::fdskCommand(VanticServicePort& port, std::uint8_t command, const std::uint8_t* key)
{
    // The exchange holds its own copy of the key and wipes it on return, once the facade's code
    // has been obtained. The key must point to 16 readable octets, as its length is not passed in.
    FunctionPropertyExchange exchange = fdskFunction(port, _target);
    return exchange.command({0x00, command}, key, FdskFunction::KeyLength, FdskFunction::CommandAnswerLength);
}

// The operations

int ModuleConfig::readConfig(mc_t* record)
{
    VanticBoundary::checkPointer(record, "config");
    return OperationFrame::run(*this, Operation::ReadConfig, [&](VanticServicePort& port) {
        // readConfigOem() has no result, so a failure on that path can leave only as an exception,
        // and reaching the next line means success.
        if (isOnOemPath())
        {
            readConfigOem(port, *record);
            return 0;
        }
        // Items are fetched one by one in table order. If the third fails, the first two are
        // already in the caller's buffers and stay there.
        for (const ProductionItem& item : ProductionItem::Items)
        {
            std::uint8_t* destination = item.in(*record);
            if (destination == nullptr)
                continue;
            // The facade is told item.length as the room, so no item read here may be longer than
            // the 16 octets of this buffer.
            ItemBuffer buffer{};
            std::uint32_t length = item.length;
            if (const int code = readProperty(port, ModuleIdentity::DeviceObject, item.propertyId, buffer.data(), &length))
                return code;
            // Catches a short answer: with 6 octets expected and 4 received, the copy below would
            // otherwise pass on 2 octets the module never sent.
            if (length != item.length)
                throw Poco::DataFormatException(
                    fmt::format("The {} is {} octets long, expected {}", item.name, length, item.length));
            std::copy_n(buffer.begin(), item.length, destination);
        }
        return 0;
    });
}

int ModuleConfig::writeConfig(const mc_t& record, const std::uint32_t* newKey, const std::uint8_t* newOemKey)
{
    return OperationFrame::run(*this, Operation::WriteConfig, [&](VanticServicePort& port) {
        if (isOnOemPath())
        {
            writeConfigOem(port, record, newOemKey);
            return 0;
        }
        std::uint8_t level = NoLevel;
        if (const int code = authorise(port, level))
            return code;
        // Asked before the first write, so a record whose FDSK the module cannot take fails with
        // no item changed.
        if (record.fdsk != nullptr && !readIsSecurityDevice(port))
            throw Poco::Exception("FDSK is set but the device do not support security");
        for (const ProductionItem& item : ProductionItem::Items)
        {
            const std::uint8_t* source = item.in(record);
            if (source == nullptr)
                continue;
            // Nothing is rolled back: items written before a failing one keep their new values in
            // the module.
            if (const int code = port.propertyValueWrite(_target, ModuleIdentity::DeviceObject, item.propertyId, 1, 1,
                                                         source, item.length))
                return code;
        }
        if (record.fdsk != nullptr)
        {
            if (const int code = fdskCommand(port, FdskFunction::Write, record.fdsk))
                return code;
        }
        // The key comes last, since every earlier failure has left the lambda by now. A write that
        // breaks off halfway thus never gets as far as changing the authorisation key.
        if (newKey != nullptr)
        {
            // The level from authorise() is 0 or 1, or 255 without a stored key, so it is set to 1
            // to make the new key that of the manufacturer level in each case.
            level = ManufacturerLevel;
            if (const int code = port.key_write(_target, &level, *newKey))
                return code;
        }
        return 0;
    });
}

int ModuleConfig::writeAuthKey(std::uint32_t newKey)
{
    return OperationFrame::run(*this, Operation::WriteAuthKey, [&](VanticServicePort& port) {
        std::uint8_t level = NoLevel;
        if (const int code = authorise(port, level))
            return code;
        // Unlike writeConfig(), this passes on the level just as authorise() left it, so the
        // stored key decides which level's key is replaced.
        return port.key_write(_target, &level, newKey);
    });
}

int ModuleConfig::readFdskLock(bool* locked)
{
    VanticBoundary::checkPointer(locked, "locked");
    return OperationFrame::run(*this, Operation::ReadFdskLock, [&](VanticServicePort& port) {
        std::uint8_t level = NoLevel;
        if (const int code = authorise(port, level))
            return code;
        FunctionPropertyExchange exchange = fdskFunction(port, _target);
        if (const int code = exchange.stateRead({0x00, FdskFunction::Lock}, FdskFunction::LockAnswerLength))
            return code;
        // The length is checked before octet 2 is looked at. With an answer of 2 octets that place
        // would still hold what the wipe left there, and it would be taken for the module's lock
        // state.
        if (exchange.answerLength() != FdskFunction::LockAnswerLength)
            throw Poco::Exception("Invalid response data length");
        *locked = exchange.answer()[FdskFunction::LockedOctet] != 0;
        return 0;
    });
}

int ModuleConfig::lockFdskWrite(const std::uint8_t* lock)
{
    VanticBoundary::checkPointer(lock, "lock");
    return OperationFrame::run(*this, Operation::LockFdskWrite, [&](VanticServicePort& port) {
        std::uint8_t level = NoLevel;
        if (const int code = authorise(port, level))
            return code;
        // The lock octets take the place of the key in the command: 0x00, 0x01 and the 16 octets,
        // 18 in all.
        return fdskCommand(port, FdskFunction::Lock, lock);
    });
}

// The OEM production path

bool ModuleConfig::isOnOemPath() const
{
    // Rests on the version stored by the last refresh, so the answer belongs to the module
    // addressed then, and a new address set since does not change it.
    return OemProduction::supports(_oemProductionVersion);
}

void ModuleConfig::refreshOemProductionVersion(VanticServicePort& port)
{
    // Reset first, so that each way out below, by return or by exception, leaves 0 and not the
    // version of a module addressed earlier.
    _oemProductionVersion = 0;
    if (!ModuleIdentity::isOemCapable(_deviceType, _deviceTypeExtension))
        return;
    // Handlers are tried in order, so the one for NoAnswerException has to stay ahead of the
    // general Poco one, which might otherwise log the silence and let the operation go on.
    try
    {
        std::uint16_t version = 0;
        OemProduction::readOemProductionVersion(port, _target, &version);
        _oemProductionVersion = version;
    }
    catch (const NoAnswerException&)
    {
        // A module that did not answer is no module without the path: the operation ends.
        throw;
    }
    catch (const Poco::Exception& failure)
    {
        if (logger().warning())
            logger().warning(fmt::format("No OEM production version: {}", failure.displayText()), __FILE__, __LINE__);
    }
}

// The lambda does nothing because the wanted work is the frame's own: it identifies the module and
// refreshes the production version. isOnOemPath() reads that version, so it must stay on the right
// of the && and is skipped when the frame returned a code.
bool ModuleConfig::isOemProdSupported()
{
    // A failure that the facade recorded ends the frame with its code, and answers false.
    return OperationFrame::run(*this, Operation::IsOemProdSupported, [](VanticServicePort&) { return 0; }) == 0 &&
           isOnOemPath();
}

int ModuleConfig::writeAuthKeyOemProd(const std::uint8_t* newOemKey)
{
    return OperationFrame::run(*this, Operation::WriteAuthKeyOemProd, [&](VanticServicePort& port) {
        if (!isOnOemPath())
            throw Poco::Exception("Device doen't support OEM production properties", 9);
        OemAuthorization authorisation(port, _target, _oemKey);
        // With a null key the body does nothing, and the call comes down to the authorisation
        // alone.
        authorisation.run([&] {
            if (newOemKey != nullptr)
                authorisation.setKey(newOemKey);
        });
        return 0;
    });
}

void ModuleConfig::readConfigOem(VanticServicePort& port, mc_t& record)
{
    OemAuthorization authorisation(port, _target, _oemKey);
    authorisation.run([&] {
        for (const ProductionItem& item : ProductionItem::Items)
        {
            std::uint8_t* destination = item.in(record);
            if (destination == nullptr)
                continue;
            std::uint32_t length = item.length;
            // The length goes in as the room and is not compared afterwards: this path relies on
            // readProductionItem() for the check that readConfig() makes itself.
            OemProduction::readProductionItem(port, _target, item.oemItem, destination, &length);
        }
    });
}

void ModuleConfig::writeConfigOem(VanticServicePort& port, const mc_t& record, const std::uint8_t* newOemKey)
{
    OemAuthorization authorisation(port, _target, _oemKey);
    authorisation.run([&] {
        // The order differs from the plain path: the key is set first, so a later failure of the
        // security check or of an item does not take the key change back.
        if (newOemKey != nullptr)
            authorisation.setKey(newOemKey);
        // Still ahead of every item write, so a refused FDSK leaves the items as they were. The
        // exception leaves through run(), which encloses the whole body.
        if (ProductionItem::Fdsk.in(record) != nullptr && !readIsSecurityDevice(port))
            throw Poco::Exception("FDSK is set but the device do not support security");
        for (const ProductionItem& item : ProductionItem::Items)
        {
            if (const std::uint8_t* source = item.in(record))
                OemProduction::writeProductionItem(port, _target, item.oemItem, source, item.length);
        }
        // Reached only when every item above was written without an exception, so a failing item
        // means that the FDSK is not sent.
        if (const std::uint8_t* fdsk = ProductionItem::Fdsk.in(record))
            OemProduction::writeProductionItem(port, _target, ProductionItem::Fdsk.oemItem, fdsk,
                                               ProductionItem::Fdsk.length);
    });
}

// The KNX QR text and its QR code

void ModuleConfig::fromSerialFDSKtoHumanQRString(const std::uint8_t* serial, const std::uint8_t* fdsk, char* text)
{
    VanticBoundary::checkPointer(serial, "serial");
    VanticBoundary::checkPointer(fdsk, "fdsk");
    VanticBoundary::checkPointer(text, "text");
    KnxQRString::Contents contents;
    std::copy_n(serial, KnxQRString::SerialNumberLength, contents.serialNumber.begin());
    std::copy_n(fdsk, KnxQRString::FdskLength, contents.fdsk.begin());
    std::string human =
        KnxQRString::fromSerialFDSKtoHumanQRString(contents.serialNumber, contents.fdsk, KnxQRString::Separator);
    const utility::ScopedWipe<std::string> wipeHuman(human);
    // The capacity is the fixed 41 characters plus the NUL. The caller's real buffer size is not
    // passed in, so it cannot be checked here.
    VanticHelper::copyString(human, text, KnxQRString::HumanStringLength + 1);
}

void ModuleConfig::fromQRHumanString(const char* text, std::uint8_t* serial, std::uint8_t* fdsk)
{
    // The string is made before the pointer checks, so a null text is reported first, as in
    // renderInto().
    std::string human(text);
    const utility::ScopedWipe<std::string> wipeHuman(human);
    VanticBoundary::checkPointer(serial, "serial");
    VanticBoundary::checkPointer(fdsk, "fdsk");
    // The whole text is parsed before either output is touched, and both pointers are checked by
    // then, so the caller never gets a serial number without its FDSK.
    const KnxQRString::Contents contents = KnxQRString::fromQRHumanString(human, KnxQRString::Separator);
    std::copy(contents.serialNumber.begin(), contents.serialNumber.end(), serial);
    std::copy(contents.fdsk.begin(), contents.fdsk.end(), fdsk);
}

void ModuleConfig::encodeSVGString(const char* text, char* buffer, std::uint32_t* length)
{
    // The lambda receives the text with its separators already removed. Its result is measured
    // only when complete, so a buffer that is too small is noticed after the full encoding.
    renderInto(text, buffer, length,
               [](const std::string& qr) { return knxqr::QREncoder::encodeSVGString(qr, knxqr::QREncoder::AutomaticMask); });
}

void ModuleConfig::encodeAsciiString(const char* text, char* buffer, std::uint32_t* length)
{
    renderInto(text, buffer, length, [](const std::string& qr) {
        return knxqr::QREncoder::encodeAsciiString(qr, knxqr::QREncoder::FullBlock, false,
                                                   knxqr::QREncoder::AutomaticMask);
    });
}

} // namespace tarvo::moduleconfig
