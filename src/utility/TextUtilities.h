#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::utility {

/// Reads an unsigned number with base detection ("0x" hexadecimal, leading 0 octal,
/// otherwise decimal); trailing text is ignored. Throws std::invalid_argument when
/// the text holds no number and std::out_of_range above 64 bits (message "stoul").
unsigned long parseUInt(const std::string& text);

/// As parseUInt, with the message "stoull".
unsigned long long parseUInt64(const std::string& text);

bool endsWith(const std::string& text, const std::string& suffix);
bool beginsWith(const std::string& text, const std::string& prefix);

/// Lenient reading of packed hexadecimal text, two characters per byte (a text of odd
/// length ends with a one-character byte). A chunk without a readable digit gives 0;
/// the function never fails.
std::vector<uint8_t> hex2bytes(const std::string& text);

/// Latin-1 text as UTF-8.
std::string latin1ToUtf8(const std::string& latin1);
/// UTF-8 text as Latin-1; a character that Latin-1 lacks becomes a question mark.
std::string utf8ToLatin1(const std::string& utf8);

/// Splits text at every character of delimiters; adjacent separators yield empty texts.
std::vector<std::string> split(const std::string& text, const std::string& delimiters);

} // namespace tarvo::utility
