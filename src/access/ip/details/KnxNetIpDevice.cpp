/*
 * Holds what a KNXnet/IP device reports about itself and answers which service families it
 * supports, and in which version. setDeviceInformation copies the fields of a device information
 * block. parseManufacturerDib goes through a buffer of description blocks, selects those of one
 * manufacturer and lets walkMakerDib pass the family entries to MakerFamilies, which stores them
 * in the record. The queries search the record's lists by family id. Malformed lengths are logged,
 * and families found before them stay stored.
 */
#include "access/ip/details/KnxNetIpDevice.h"

#include "knx/DeviceInformationDIB.h"
#include "knx/Maker.h"
#include "knx/PropertyProgMode.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <iterator>

namespace tarvo::access {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.access.KnxNetIpDevice");
    return instance;
}

// Returns the first entry with this id, or null. The pointer leads into the list and is valid only
// as long as the list is not changed.
const knx::ServiceFamily* find(const KnxNetIpDevice::ServiceFamilies& families, unsigned id)
{
    const auto it = std::find_if(families.begin(), families.end(),
                                 [id](const knx::ServiceFamily& family) { return family.getId() == id; });
    return it == families.end() ? nullptr : &*it;
}

unsigned idOf(knx::ServiceFamilyID family)
{
    return static_cast<unsigned>(family);
}

// The maker's manufacturer-data DIB: structure length, type code 0xFE, the 16-bit manufacturer
// code, then sub-structures (type, length including both octets, data).
constexpr std::uint8_t kManufacturerDataType = 0xFE;
constexpr std::size_t kSubStructuresOffset = 4;
// Type, length, family id and version, one octet each.
constexpr std::size_t kFamilyEntryLength = 4;

constexpr const char* kInvalidDibLength = "Invalid additional DIP (Structure Length). Ignore it.";
constexpr const char* kInvalidMakerMinLength = "Invalid Zandrel DIP (Min Length). Ignore it.";
constexpr const char* kInvalidMakerLength = "Invalid Zandrel DIP (Structure Length). Ignore it.";

/// The sub-structures that announce a family, and the record's list each one fills.
struct FamilyEntryKind
{
    std::uint8_t type;
    void (KnxNetIpDevice::*store)(const KnxNetIpDevice::ServiceFamilies&);
};
// A row's position is also the index of its list in MakerFamilies, whose array takes its size from
// this table.
constexpr FamilyEntryKind kFamilyEntryKinds[] = {
    {1, &KnxNetIpDevice::setSupportedZandrelServiceFamilies},
    {2, &KnxNetIpDevice::setSecureZandrelServiceFamilies},
};

/// The lists one parse builds, one per entry kind, each stored whole whenever it grows.
class MakerFamilies
{
public:
    explicit MakerFamilies(KnxNetIpDevice& device) : _device(device) {}

    void add(std::uint8_t type, std::uint8_t id, std::uint8_t version)
    {
        const auto kind = std::find_if(std::begin(kFamilyEntryKinds), std::end(kFamilyEntryKinds),
                                       [type](const FamilyEntryKind& k) { return k.type == type; });
        // Entry types without a row are ignored, so unknown ones do no harm to the rest of the
        // block.
        if (kind == std::end(kFamilyEntryKinds))
            return;
        KnxNetIpDevice::ServiceFamilies& list =
            _lists[static_cast<std::size_t>(kind - std::begin(kFamilyEntryKinds))];
        // Entries are appended without a check for duplicates; a later search by id finds the
        // first one.
        list.emplace_back(id, version);
        (_device.*kind->store)(list);
    }

private:
    KnxNetIpDevice& _device;
    std::array<KnxNetIpDevice::ServiceFamilies, std::size(kFamilyEntryKinds)> _lists;
};

/// The sub-structures of one maker DIB (its octets from `dib` on, `length` of them).
void walkMakerDib(const std::uint8_t* dib, std::size_t length, MakerFamilies& families, Poco::Logger& logger)
{
    // For a block 0C FE, two octets of manufacturer code, 01 04 02 01, 02 04 04 01, the walk
    // stands at 4 and then 8: family 2 version 1 goes to the supported list, family 4 version 1 to
    // the secure one, and offset 12 ends it.
    std::size_t offset = kSubStructuresOffset;
    while (offset < length)
    {
        const std::size_t left = length - offset;
        // A single octet cannot hold both type and length; reading the length would leave the
        // block.
        if (left == 1)
        {
            poco_warning(logger, kInvalidMakerMinLength);
            return;
        }
        const std::uint8_t type = dib[offset];
        const std::size_t entryLength = dib[offset + 1];
        // A length of 0 could not advance the walk.
        if (entryLength > left || entryLength == 0)
        {
            poco_warning(logger, kInvalidMakerLength);
            return;
        }
        // Entries of another length are stepped over without a warning.
        if (entryLength == kFamilyEntryLength)
            families.add(type, dib[offset + 2], dib[offset + 3]);
        offset += entryLength;
    }
}

} // namespace

KnxNetIpDevice::KnxNetIpDevice() = default;

bool KnxNetIpDevice::isProgrammingModeOn() const
{
    // Judged from the status last copied by setDeviceInformation, not asked from the device.
    return knx::PropertyProgMode::isProgrammingModeOn(_deviceStatus);
}

void KnxNetIpDevice::setDeviceInformation(const knx::DeviceInformationDIB& dib)
{
    // Only these fields are replaced; the service family lists keep their content.
    _knxMedium = dib.getKnxMedium();
    _deviceStatus = dib.getDeviceStatus();
    _individualAddress = dib.getIndividualAddress();
    _projectInstallationId = dib.getProjectInstallationId();
    _serialNumber = dib.getSerialNumber();
    _routingMulticastAddress = dib.getRoutingMulticastAddress();
    _macAddress = dib.getMacAddress();
    _deviceFriendlyName = dib.getDeviceFriendlyName();
}

bool KnxNetIpDevice::isServiceSupported(unsigned family) const
{
    return find(_supportedServiceFamilies, family) != nullptr;
}

bool KnxNetIpDevice::isServiceSupported(knx::ServiceFamilyID family) const
{
    return isServiceSupported(idOf(family));
}

std::uint8_t KnxNetIpDevice::getServiceVersion(unsigned family) const
{
    // An unsupported family is an error here, so callers that are not sure ask isServiceSupported
    // first.
    if (const knx::ServiceFamily* entry = find(_supportedServiceFamilies, family))
        return entry->getVersion();
    const std::string text = fmt::format("KNXnet/IP service family ({}) is not supported", family);
    poco_information(logger(), text);
    throw Poco::Exception(text);
}

std::uint8_t KnxNetIpDevice::getServiceVersion(knx::ServiceFamilyID family) const
{
    return getServiceVersion(idOf(family));
}

bool KnxNetIpDevice::isZandrelServiceSupported(unsigned family) const
{
    return find(_supportedZandrelServiceFamilies, family) != nullptr;
}

bool KnxNetIpDevice::isSecureServiceSupported(unsigned family) const
{
    return find(_secureServiceFamilies, family) != nullptr;
}

bool KnxNetIpDevice::isSecureServiceSupported(knx::ServiceFamilyID family) const
{
    return isSecureServiceSupported(idOf(family));
}

std::uint8_t KnxNetIpDevice::getSecureVersion(unsigned family) const
{
    if (const knx::ServiceFamily* entry = find(_secureServiceFamilies, family))
        return entry->getVersion();
    // Unlike getServiceVersion, this throws without logging.
    throw Poco::Exception("Service not supported");
}

std::uint8_t KnxNetIpDevice::getSecureVersion(knx::ServiceFamilyID family) const
{
    return getSecureVersion(idOf(family));
}

bool KnxNetIpDevice::isSecureZandrelServiceSupported(unsigned family) const
{
    return find(_secureZandrelServiceFamilies, family) != nullptr;
}

void parseManufacturerDib(KnxNetIpDevice& device, const std::vector<std::uint8_t>& octets, Poco::Logger& logger)
{
    // One collector for the whole buffer, so families spread over several blocks of the maker add
    // up instead of replacing each other.
    MakerFamilies families(device);
    std::size_t offset = 0;
    while (offset < octets.size())
    {
        const std::uint8_t* dib = octets.data() + offset;
        const std::size_t length = dib[0];
        // A block must cover its own length and type octets and fit into what is left. Otherwise
        // the start of the next block is unknown, and the whole parse ends.
        if (length < 2 || length > octets.size() - offset)
        {
            poco_warning(logger, kInvalidDibLength);
            return;
        }
        // Advanced before the checks below, so that each `continue` moves on to the next block.
        offset += length;
        // The length test stands first because it guarantees that octets 1 to 3 exist. Blocks of
        // other types or manufacturers, and those with nothing after the code, are skipped
        // silently.
        if (length <= kSubStructuresOffset || dib[1] != kManufacturerDataType ||
            ((dib[2] << 8) | dib[3]) != knx::Maker::ManufacturerCode)
            continue;
        // Five octets leave one after the code, too few for a sub-structure. The block's own
        // length is still sound, so parsing goes on behind it.
        if (length == kSubStructuresOffset + 1)
        {
            poco_warning(logger, kInvalidMakerMinLength);
            continue;
        }
        // A bad sub-structure ends the walk of this block only; the loop continues with the next
        // one.
        walkMakerDib(dib, length, families, logger);
    }
}

} // namespace tarvo::access
