// Prints the table of the codes that the C interface returns, made from the tables they come
// from: the C interface's own codes (TARVO_ERROR_CODES in tarvo_error.h) and the access and
// services exception families, whose codes the C functions hand back as they stand. Every other
// failure of the library reaches the host as one of the C interface's own codes.
//
//   return_code_table                 the table, as Markdown
//   return_code_table --check FILE    exit status 1, with the first differing line, when the
//                                     table between FILE's markers is not this table
//   return_code_table --update FILE   writes this table between FILE's markers

#include "access/core/AccessPortException.h"
#include "services/ServicesException.h"
#include "tarvo_error.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string Begin = "<!-- return codes: written by tools/return_code_table, do not edit -->\n";
const std::string End = "<!-- end of return codes -->\n";

struct Row
{
    int code;
    std::string name;
    std::string text;
};

/// A row of a family: the class's own code and name text, as a fresh instance gives them.
template <typename E>
Row familyRow(const char* family, const char* className)
{
    const E exception;
    return {exception.code(), fmt::format("{}::{}", family, className), exception.name()};
}

std::vector<Row> rows()
{
    std::vector<Row> rows;
#define TARVO_C_CODE_ROW(NAME, VALUE, TEXT) rows.push_back({VALUE, #NAME, TEXT});
    TARVO_ERROR_CODES(TARVO_C_CODE_ROW)
#undef TARVO_C_CODE_ROW
#define TARVO_ACCESS_ROW(CLS, BASE, CODE, NAME) rows.push_back(familyRow<tarvo::access::CLS>("access", #CLS));
    TARVO_ACCESS_EXCEPTIONS(TARVO_ACCESS_ROW)
#undef TARVO_ACCESS_ROW
#define TARVO_SERVICES_ROW(CLS, BASE, CODE, NAME) rows.push_back(familyRow<tarvo::services::CLS>("services", #CLS));
    TARVO_SERVICES_EXCEPTIONS(TARVO_SERVICES_ROW)
#undef TARVO_SERVICES_ROW
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.code < b.code; });
    return rows;
}

std::string cell(std::string text)
{
    std::string escaped;
    for (const char c : text)
    {
        if (c == '|')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string table()
{
    std::string text = "| code | hex | name | text |\n| ---: | ---: | --- | --- |\n";
    for (const Row& row : rows())
        text += fmt::format("| {} | 0x{:04X} | `{}` | {} |\n", row.code, row.code, row.name, cell(row.text));
    return text;
}

bool readFile(const std::string& path, std::string& content)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    content = text.str();
    return true;
}

/// A file with a table between the markers, and the table's place in it: [first, last).
struct MarkedFile
{
    std::string content;
    std::size_t first = 0;
    std::size_t last = 0;
};

/// Reads the file and finds its table; false, with a message, when it has none.
bool readMarkedFile(const std::string& path, MarkedFile& file)
{
    if (readFile(path, file.content))
    {
        const std::size_t begin = file.content.find(Begin);
        if (begin != std::string::npos)
        {
            file.first = begin + Begin.size();
            file.last = file.content.find(End, file.first);
            if (file.last != std::string::npos)
                return true;
        }
    }
    std::cerr << path << ": no return-code table between the markers\n" << Begin << End;
    return false;
}

std::string lineAt(const std::string& text, std::size_t index)
{
    std::istringstream lines(text);
    std::string line;
    for (std::size_t i = 0; std::getline(lines, line); ++i)
    {
        if (i == index)
            return line;
    }
    return "(no line)";
}

int check(const std::string& path)
{
    MarkedFile file;
    if (!readMarkedFile(path, file))
        return 1;
    const std::string found = file.content.substr(file.first, file.last - file.first);
    const std::string wanted = table();
    if (found == wanted)
        return 0;
    // The first line that differs; texts that differ only in line ends point past the last line.
    const auto lines = static_cast<std::size_t>(std::count(wanted.begin(), wanted.end(), '\n'));
    std::size_t line = 0;
    while (line < lines && lineAt(found, line) == lineAt(wanted, line))
        ++line;
    std::cerr << path << ": the return-code table differs from the library's tables at its line " << line + 1
              << "\n  found:  " << lineAt(found, line) << "\n  wanted: " << lineAt(wanted, line)
              << "\nWrite it anew with: return_code_table --update " << path << '\n';
    return 1;
}

int update(const std::string& path)
{
    MarkedFile file;
    if (!readMarkedFile(path, file))
        return 1;
    file.content.replace(file.first, file.last - file.first, table());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << file.content;
    return out ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty())
    {
        std::cout << table();
        return 0;
    }
    if (arguments.size() == 2 && arguments[0] == "--check")
        return check(arguments[1]);
    if (arguments.size() == 2 && arguments[0] == "--update")
        return update(arguments[1]);
    std::cerr << "usage: return_code_table [--check FILE | --update FILE]\n";
    return 2;
}
