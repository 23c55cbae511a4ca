// Finds include circles between the library's headers.
//
// Header A depends on header B when A includes B. Headers that depend on each other, directly
// or around a longer ring, form a circle: with include guards, which of them a unit sees first
// decides what the others find declared, so an include order starts to matter. The program
// prints every circle with the includes that close it and exits with 1, or prints nothing and
// exits with 0.
//
// Only includes between headers count. A source file may include the header of any class it
// calls, also of a class that calls it back: two classes that work together through each
// other's interfaces are one design, and a header that names the other class only by
// reference, pointer or shared pointer declares it forward.
//
// Usage: tarvo_include_circles <project root>
// The roots searched, and the folders an include is looked up in, are those of the library's
// build: src, c/include, c/src and moduleconfig.

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> Roots = {"src", "c/include", "c/src", "moduleconfig"};

struct SourceTree
{
    fs::path root;
    std::vector<fs::path> headers; // relative to root

    /// The header an include names, looked up beside the including header first.
    std::optional<fs::path> resolve(const fs::path& from, const std::string& include) const
    {
        std::vector<fs::path> bases{from.parent_path()};
        for (const std::string& r : Roots)
            bases.emplace_back(r);
        for (const fs::path& base : bases)
        {
            const fs::path candidate = (base / include).lexically_normal();
            if (fs::is_regular_file(root / candidate))
                return candidate;
        }
        return std::nullopt;
    }
};

SourceTree scan(const fs::path& root)
{
    SourceTree tree{root, {}};
    for (const std::string& r : Roots)
    {
        if (!fs::is_directory(root / r))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / r))
            if (entry.is_regular_file() && entry.path().extension() == ".h")
                tree.headers.push_back(fs::relative(entry.path(), root));
    }
    std::sort(tree.headers.begin(), tree.headers.end());
    return tree;
}

struct Dependency
{
    std::string to;
    std::size_t line; // of the include in the including header
};

using Graph = std::map<std::string, std::vector<Dependency>>;

/// The name in a line `#include "name"` (spaces allowed around the hash), or nothing.
std::optional<std::string> quotedInclude(const std::string& line)
{
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#')
        return std::nullopt;
    at = line.find_first_not_of(" \t", at + 1);
    const std::string keyword = "include";
    if (at == std::string::npos || line.compare(at, keyword.size(), keyword) != 0)
        return std::nullopt;
    at = line.find_first_not_of(" \t", at + keyword.size());
    if (at == std::string::npos || line[at] != '"')
        return std::nullopt;
    const std::size_t end = line.find('"', at + 1);
    if (end == std::string::npos)
        return std::nullopt;
    return line.substr(at + 1, end - at - 1);
}

Graph dependencies(const SourceTree& tree)
{
    Graph graph;
    for (const fs::path& file : tree.headers)
    {
        const std::string from = file.generic_string();
        auto& edges = graph[from];
        std::ifstream in(tree.root / file);
        std::string line;
        for (std::size_t number = 1; std::getline(in, line); ++number)
        {
            const auto name = quotedInclude(line);
            if (!name)
                continue;
            const auto header = tree.resolve(file, *name);
            if (!header || header->extension() != ".h")
                continue;
            const std::string to = header->generic_string();
            const bool known = std::any_of(edges.begin(), edges.end(), [&](const Dependency& d) { return d.to == to; });
            if (to != from && !known)
                edges.push_back({to, number});
        }
    }
    return graph;
}

/// The strongly connected components of more than one class (Tarjan's algorithm).
std::vector<std::set<std::string>> circles(const Graph& graph)
{
    std::map<std::string, std::size_t> index;
    std::map<std::string, std::size_t> low;
    std::vector<std::string> stack;
    std::set<std::string> onStack;
    std::vector<std::set<std::string>> found;

    std::function<void(const std::string&)> visit = [&](const std::string& node) {
        index[node] = low[node] = index.size();
        stack.push_back(node);
        onStack.insert(node);
        const auto edges = graph.find(node);
        if (edges != graph.end())
        {
            for (const Dependency& d : edges->second)
            {
                if (!index.count(d.to))
                {
                    visit(d.to);
                    low[node] = std::min(low[node], low[d.to]);
                }
                else if (onStack.count(d.to))
                    low[node] = std::min(low[node], index[d.to]);
            }
        }
        if (low[node] != index[node])
            return;
        std::set<std::string> component;
        std::string member;
        do
        {
            member = stack.back();
            stack.pop_back();
            onStack.erase(member);
            component.insert(member);
        } while (member != node);
        if (component.size() > 1)
            found.push_back(std::move(component));
    };
    for (const auto& [node, edges] : graph)
        if (!index.count(node))
            visit(node);
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " <project root>\n";
        return 2;
    }
    const SourceTree tree = scan(argv[1]);
    if (tree.headers.empty())
    {
        std::cerr << "no headers below " << argv[1] << "\n";
        return 2;
    }
    const Graph graph = dependencies(tree);
    const auto found = circles(graph);
    for (const auto& component : found)
    {
        std::cout << "include circle:";
        for (const std::string& member : component)
            std::cout << ' ' << member;
        std::cout << '\n';
        for (const std::string& member : component)
            for (const Dependency& d : graph.at(member))
                if (component.count(d.to))
                    std::cout << "  " << member << ':' << d.line << " includes " << d.to << '\n';
    }
    return found.empty() ? 0 : 1;
}
