/*
 * Keeps descriptive entries about properties as flat dotted keys in a collection's meta map and
 * holds no state of its own. Setters go through write or writeItem and getters through read,
 * readItem or readText, so metaKey and itemKey alone decide how an entry is spelled. Enumerations
 * and flag sets are stored as a count plus entries numbered from 0, and list readers take the
 * count first and then expect each numbered entry below it. A missing single entry falls back to a
 * default, while a missing numbered entry throws.
 */
#include "utility/PropertyMeta.h"

#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>

#include <fmt/format.h>

namespace tarvo::utility {

namespace {

// Meta names below a key.
constexpr const char* Description = "description";
constexpr const char* AdditionalDescription = "additional_description";
constexpr const char* Suffix = "suffix";
constexpr const char* PreferredDisplayMode = "preferred_display_mode";
constexpr const char* SpecialEnum = "special_enum";
constexpr const char* Visible = "visible";
constexpr const char* ReadOnly = "ro";
constexpr const char* WriteableMode = "writeable_mode";
constexpr const char* Minimum = "min";
constexpr const char* Maximum = "max";
constexpr const char* EnumCount = "enum.count";
// The braces take the item's index. Such a pattern has to go through itemKey; handed to metaKey
// directly, the braces would stay in the stored key.
constexpr const char* EnumKey = "enum.{}.key";
constexpr const char* EnumValue = "enum.{}.value";
constexpr const char* FlagCount = "flag.count";
constexpr const char* FlagText = "flag.{}";
constexpr const char* IsGroupAddress = "knx_address.is_group";
constexpr const char* IsIndividualAddress = "knx_address.is_individual";

std::string metaKey(const std::string& key, const char* name)
{
    return fmt::format("{}.{}", key, name);
}

std::string itemKey(const std::string& key, const char* pattern, std::size_t index)
{
    // The pattern is formatted on its own before the property key is put in front, so braces in a
    // property key are never parsed as a format. Key "mode", pattern "enum.{}.key" and index 2
    // give "mode.enum.2.key". The temporary text behind c_str() lives until metaKey has returned.
    return metaKey(key, fmt::format(fmt::runtime(pattern), index).c_str());
}

template <typename T>
void write(PropertyCollection& c, const std::string& key, const char* name, const T& value)
{
    c.setPropertyMeta(metaKey(key, name), value);
}

template <typename T>
void writeItem(PropertyCollection& c, const std::string& key, const char* pattern, std::size_t index, const T& value)
{
    c.setPropertyMeta(itemKey(key, pattern, index), value);
}

/// Reads and converts; a missing entry yields defaultValue.
template <typename T>
T read(const PropertyCollection& c, const std::string& key, const char* name, const T& defaultValue)
{
    // Conversion accepts a value stored under another type as long as Poco can convert it: the
    // text "12" read as uint32_t gives 12. A value that cannot be converted throws instead of
    // falling back to defaultValue.
    return c.getPropertyMeta(metaKey(key, name), defaultValue).template convert<T>();
}

/// Reads an item entry; a missing one throws the dynamic value's "Can not convert empty value.".
template <typename T>
T readItem(const PropertyCollection& c, const std::string& key, const char* pattern, std::size_t index)
{
    return c.getPropertyMeta(itemKey(key, pattern, index), Poco::Dynamic::Var()).template convert<T>();
}

/// Reads a text that must be stored as a text: no conversion.
std::string readText(const PropertyCollection& c, const std::string& key, const char* name,
                     const std::string& defaultText)
{
    // Unlike read<std::string>, which would turn a stored number into text, extract demands that
    // the held type is exactly std::string.
    return c.getPropertyMeta(metaKey(key, name), defaultText).extract<std::string>();
}

uint32_t count(const PropertyCollection& c, const std::string& key, const char* name)
{
    // A missing count reads as 0, so callers treat a key without a list like an empty list. The
    // setters pass the count as 64 bits; the conversion to 32 bits is range-checked and throws
    // rather than cutting off high bits.
    return read<uint32_t>(c, key, name, 0);
}

} // namespace

void PropertyMeta::setDescription(PropertyCollection& c, const std::string& key, const std::string& text)
{
    // Passed on as std::string, the type that getDescription later extracts without conversion.
    write(c, key, Description, text);
}

void PropertyMeta::setAdditionalDescription(PropertyCollection& c, const std::string& key, const std::string& text)
{
    write(c, key, AdditionalDescription, text);
}

void PropertyMeta::setSuffix(PropertyCollection& c, const std::string& key, const std::string& text)
{
    write(c, key, Suffix, text);
}

void PropertyMeta::setPreferredDisplayMode(PropertyCollection& c, const std::string& key, const std::string& text)
{
    write(c, key, PreferredDisplayMode, text);
}

void PropertyMeta::setSpecialEnum(PropertyCollection& c, const std::string& key, const std::string& text)
{
    write(c, key, SpecialEnum, text);
}

void PropertyMeta::setVisible(PropertyCollection& c, const std::string& key, bool visible)
{
    // Needed mainly to hide a key, since isVisible answers true without this entry.
    write(c, key, Visible, visible);
}

void PropertyMeta::setReadOnly(PropertyCollection& c, const std::string& key, bool readOnly)
{
    write(c, key, ReadOnly, readOnly);
}

void PropertyMeta::setWriteableMode(PropertyCollection& c, const std::string& key, uint32_t mode)
{
    write(c, key, WriteableMode, mode);
}

void PropertyMeta::setMinimum(PropertyCollection& c, const std::string& key, uint32_t minimum)
{
    // Not compared with the maximum here, so the two bounds can be set in either order.
    write(c, key, Minimum, minimum);
}

void PropertyMeta::setMaximum(PropertyCollection& c, const std::string& key, uint32_t maximum)
{
    write(c, key, Maximum, maximum);
}

void PropertyMeta::setKnxGroupAddress(PropertyCollection& c, const std::string& key, bool isGroup)
{
    // Independent of the individual address mark: setting one does not clear the other, and
    // isKnxAddress accepts either.
    write(c, key, IsGroupAddress, isGroup);
}

void PropertyMeta::setKnxIndividualAddress(PropertyCollection& c, const std::string& key, bool isIndividual)
{
    write(c, key, IsIndividualAddress, isIndividual);
}

void PropertyMeta::setEnumValues(PropertyCollection& c, const std::string& key, const EnumItems& items)
{
    // Written for an empty list too. isEnum only looks for this entry, so a key with no items
    // still counts as an enumeration.
    write(c, key, EnumCount, static_cast<uint64_t>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        // Label and value are tied together by the index, which is the position in the list and
        // not the value. For the items {"Off", 0} and {"On", 5}, index 1 writes "enum.1.key" =
        // "On" and "enum.1.value" = 5.
        writeItem(c, key, EnumKey, i, items[i].first);
        writeItem(c, key, EnumValue, i, items[i].second);
    }
}

void PropertyMeta::setFlagDescriptions(PropertyCollection& c, const std::string& key, const FlagDescriptions& texts)
{
    // Same layout as an enumeration but with one entry per item: the texts "A" and "B" give
    // "flag.count" = 2, "flag.0" = "A" and "flag.1" = "B".
    write(c, key, FlagCount, static_cast<uint64_t>(texts.size()));
    for (std::size_t i = 0; i < texts.size(); ++i)
        writeItem(c, key, FlagText, i, texts[i]);
}

std::string PropertyMeta::getDescription(const PropertyCollection& c, const std::string& key,
                                         const std::string& defaultText)
{
    return readText(c, key, Description, defaultText);
}

std::string PropertyMeta::getAdditionalDescription(const PropertyCollection& c, const std::string& key,
                                                   const std::string& defaultText)
{
    return readText(c, key, AdditionalDescription, defaultText);
}

std::string PropertyMeta::getSuffix(const PropertyCollection& c, const std::string& key)
{
    // A missing suffix gives an empty text, so callers cannot tell it from a suffix stored as
    // empty.
    return read<std::string>(c, key, Suffix, std::string());
}

std::string PropertyMeta::getPreferredDisplayMode(const PropertyCollection& c, const std::string& key)
{
    return read<std::string>(c, key, PreferredDisplayMode, std::string());
}

std::string PropertyMeta::getSpecialEnum(const PropertyCollection& c, const std::string& key,
                                         const std::string& defaultText)
{
    return read<std::string>(c, key, SpecialEnum, defaultText);
}

std::string PropertyMeta::getFlagDescription(const PropertyCollection& c, const std::string& key, uint32_t index)
{
    // An index without an entry throws instead of giving an empty text.
    return readItem<std::string>(c, key, FlagText, index);
}

bool PropertyMeta::isVisible(const PropertyCollection& c, const std::string& key)
{
    return read<bool>(c, key, Visible, true);
}

bool PropertyMeta::isReadOnly(const PropertyCollection& c, const std::string& key)
{
    return read<bool>(c, key, ReadOnly, false);
}

bool PropertyMeta::isKnxGroupAddress(const PropertyCollection& c, const std::string& key)
{
    return read<bool>(c, key, IsGroupAddress, false);
}

bool PropertyMeta::isKnxIndividualAddress(const PropertyCollection& c, const std::string& key)
{
    return read<bool>(c, key, IsIndividualAddress, false);
}

bool PropertyMeta::isKnxAddress(const PropertyCollection& c, const std::string& key)
{
    // A missing mark counts as false, so a key with neither entry is no KNX address. The group
    // mark is read only when the individual one is false.
    return isKnxIndividualAddress(c, key) || isKnxGroupAddress(c, key);
}

uint32_t PropertyMeta::getWriteableMode(const PropertyCollection& c, const std::string& key, uint32_t defaultMode)
{
    return read<uint32_t>(c, key, WriteableMode, defaultMode);
}

bool PropertyMeta::isEnum(const PropertyCollection& c, const std::string& key)
{
    // Tests presence, not the number, so a count of 0 also answers true. Enumeration and flag
    // entries use separate names, so one key can be both.
    return c.hasPropertyMetaKey(metaKey(key, EnumCount));
}

bool PropertyMeta::isFlag(const PropertyCollection& c, const std::string& key)
{
    return c.hasPropertyMetaKey(metaKey(key, FlagCount));
}

void PropertyMeta::getEnumValues(const PropertyCollection& c, const std::string& key, EnumItems& out)
{
    // Read once before the loop. If a numbered entry is missing, the exception leaves the items
    // appended so far in out.
    const uint32_t n = count(c, key, EnumCount);
    for (uint32_t i = 0; i < n; ++i)
        out.emplace_back(readItem<std::string>(c, key, EnumKey, i), readItem<uint32_t>(c, key, EnumValue, i));
}

uint32_t PropertyMeta::getEnumValue(const PropertyCollection& c, const std::string& key, uint32_t index)
{
    // With a count of 3, index 2 passes and index 3 throws. A key without an enumeration has count
    // 0, so every index is refused, and so is an entry left over from a longer list.
    if (index >= count(c, key, EnumCount))
        throw Poco::Exception("Out of range");
    return readItem<uint32_t>(c, key, EnumValue, index);
}

uint32_t PropertyMeta::getEnumIndex(const PropertyCollection& c, const std::string& key, uint32_t value)
{
    // Searches linearly, looking up and converting one stored value per step. With the values 0,
    // 5, 5 a search for 5 returns index 1. An empty or missing enumeration goes straight to the
    // exception.
    const uint32_t n = count(c, key, EnumCount);
    for (uint32_t i = 0; i < n; ++i)
        if (readItem<uint32_t>(c, key, EnumValue, i) == value)
            return i;
    throw Poco::Exception(fmt::format("No enum item with value {} found", value));
}

void PropertyMeta::getFlagDescriptions(const PropertyCollection& c, const std::string& key, FlagDescriptions& out)
{
    // Texts are appended in index order, so a position in out equals the flag index only if out
    // was empty on entry.
    const uint32_t n = count(c, key, FlagCount);
    for (uint32_t i = 0; i < n; ++i)
        out.push_back(readItem<std::string>(c, key, FlagText, i));
}

} // namespace tarvo::utility
