#pragma once

#include <cstddef>
#include <string>
#include <type_traits>

namespace tarvo {
namespace knx {

/// One named code of a code table.
struct CodeName
{
    unsigned int code;
    const char* text;
};

/// One code with a long and a short text.
struct CodeNames
{
    unsigned int code;
    const char* description;
    const char* shortDescription;
};

/// A run of codes whose names are a prefix and a zero-filled number (code - offset),
/// such as "String 001" to "String 140".
struct NumberedNames
{
    unsigned int first;
    unsigned int last;
    const char* prefix;
    int digits;
    unsigned int offset;

    constexpr bool contains(unsigned int code) const { return first <= code && code <= last; }
    constexpr unsigned int numberOf(unsigned int code) const { return code - offset; }
    std::string nameOf(unsigned int code) const;
};

/// A read-only run of table entries (the tables are constexpr arrays).
template <typename Entry>
struct CodeSpan
{
    const Entry* data = nullptr;
    std::size_t size = 0;

    constexpr CodeSpan() = default;
    template <std::size_t N>
    constexpr CodeSpan(const Entry (&table)[N]) : data(table), size(N) {}

    constexpr const Entry* begin() const { return data; }
    constexpr const Entry* end() const { return data + size; }
};

/// The one lookup behind every KNX code table: tables are arrays of entries with a `code`
/// member (or plain code sets), kept in ascending order so a duplicate is caught at compile
/// time, and looked up by exact value.
class CodeTable
{
public:
    template <typename Entry>
    static constexpr const Entry* find(CodeSpan<Entry> table, unsigned int code)
    {
        for (const Entry& entry : table)
            if (codeOf(entry) == code)
                return &entry;
        return nullptr;
    }

    template <typename Entry>
    static constexpr bool contains(CodeSpan<Entry> table, unsigned int code)
    {
        return find(table, code) != nullptr;
    }

    template <typename Entry>
    static constexpr bool isAscending(CodeSpan<Entry> table)
    {
        for (std::size_t i = 1; i < table.size; ++i)
            if (codeOf(table.data[i - 1]) >= codeOf(table.data[i]))
                return false;
        return true;
    }

    /// The entry's text, or `fallback`.
    static std::string text(CodeSpan<CodeName> table, unsigned int code, const std::string& fallback)
    {
        const CodeName* entry = find(table, code);
        return entry != nullptr ? std::string(entry->text) : fallback;
    }

    static std::string description(CodeSpan<CodeNames> table, unsigned int code, const std::string& fallback)
    {
        const CodeNames* entry = find(table, code);
        return entry != nullptr ? std::string(entry->description) : fallback;
    }

    static std::string shortDescription(CodeSpan<CodeNames> table, unsigned int code, const std::string& fallback)
    {
        const CodeNames* entry = find(table, code);
        return entry != nullptr ? std::string(entry->shortDescription) : fallback;
    }

private:
    static constexpr unsigned int codeOf(unsigned int code) { return code; }
    template <typename Entry>
    static constexpr unsigned int codeOf(const Entry& entry) { return entry.code; }
};

/// Declares a table ascending at compile time.
#define TARVO_KNX_ASCENDING_TABLE(table) \
    static_assert(::tarvo::knx::CodeTable::isAscending(::tarvo::knx::CodeSpan<std::remove_const_t<std::remove_extent_t<decltype(table)>>>(table)), \
                  #table " must be in ascending code order without duplicates")

} // namespace knx
} // namespace tarvo
