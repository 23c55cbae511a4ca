#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarvo::utility {

class PropertyCollection;

/// Descriptive metadata of the keys of a PropertyCollection, kept in its meta map
/// under "<key>.<meta name>": texts for user interfaces, visibility, a read-only
/// mark, enumerations and flag sets. Writers emit no modified signal.
class PropertyMeta
{
public:
    using EnumItems = std::vector<std::pair<std::string, uint32_t>>;
    using FlagDescriptions = std::vector<std::string>;

    PropertyMeta() = delete;

    static void setDescription(PropertyCollection& c, const std::string& key, const std::string& text);
    static void setAdditionalDescription(PropertyCollection& c, const std::string& key, const std::string& text);
    static void setSuffix(PropertyCollection& c, const std::string& key, const std::string& text);
    static void setPreferredDisplayMode(PropertyCollection& c, const std::string& key, const std::string& text);
    static void setSpecialEnum(PropertyCollection& c, const std::string& key, const std::string& text);
    static void setVisible(PropertyCollection& c, const std::string& key, bool visible);
    static void setReadOnly(PropertyCollection& c, const std::string& key, bool readOnly);
    static void setWriteableMode(PropertyCollection& c, const std::string& key, uint32_t mode);
    static void setMinimum(PropertyCollection& c, const std::string& key, uint32_t minimum);
    static void setMaximum(PropertyCollection& c, const std::string& key, uint32_t maximum);
    static void setKnxGroupAddress(PropertyCollection& c, const std::string& key, bool isGroup);
    static void setKnxIndividualAddress(PropertyCollection& c, const std::string& key, bool isIndividual);
    /// Writes the count, then label and value of every item; entries of an earlier,
    /// longer list above the new count stay but are never read.
    static void setEnumValues(PropertyCollection& c, const std::string& key, const EnumItems& items);
    static void setFlagDescriptions(PropertyCollection& c, const std::string& key, const FlagDescriptions& texts);

    /// The stored description must be a text (Poco::BadCastException otherwise).
    static std::string getDescription(const PropertyCollection& c, const std::string& key,
                                      const std::string& defaultText);
    static std::string getAdditionalDescription(const PropertyCollection& c, const std::string& key,
                                                const std::string& defaultText);
    static std::string getSuffix(const PropertyCollection& c, const std::string& key);
    static std::string getPreferredDisplayMode(const PropertyCollection& c, const std::string& key);
    static std::string getSpecialEnum(const PropertyCollection& c, const std::string& key,
                                      const std::string& defaultText);
    /// Reads "flag.<index>" without consulting the count.
    static std::string getFlagDescription(const PropertyCollection& c, const std::string& key, uint32_t index);
    static bool isVisible(const PropertyCollection& c, const std::string& key);
    static bool isReadOnly(const PropertyCollection& c, const std::string& key);
    static bool isKnxGroupAddress(const PropertyCollection& c, const std::string& key);
    static bool isKnxIndividualAddress(const PropertyCollection& c, const std::string& key);
    static bool isKnxAddress(const PropertyCollection& c, const std::string& key);
    static uint32_t getWriteableMode(const PropertyCollection& c, const std::string& key, uint32_t defaultMode);
    static bool isEnum(const PropertyCollection& c, const std::string& key);
    static bool isFlag(const PropertyCollection& c, const std::string& key);
    /// Appends every item; out is not cleared.
    static void getEnumValues(const PropertyCollection& c, const std::string& key, EnumItems& out);
    /// Throws Poco::Exception "Out of range" when index is not below the count.
    static uint32_t getEnumValue(const PropertyCollection& c, const std::string& key, uint32_t index);
    /// The first index whose value equals value; Poco::Exception "No enum item with value <v> found" otherwise.
    static uint32_t getEnumIndex(const PropertyCollection& c, const std::string& key, uint32_t value);
    /// Appends every flag text; out is not cleared.
    static void getFlagDescriptions(const PropertyCollection& c, const std::string& key, FlagDescriptions& out);
};

} // namespace tarvo::utility
