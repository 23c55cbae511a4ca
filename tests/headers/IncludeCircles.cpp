// Finds include circles between the library's classes.
//
// A class is its header `X.h` with every source of the same folder named `X.cpp` or
// `X<Topic>.cpp` (a source cut by topic belongs to the class whose name it extends). Class A
// depends on class B when a file of A includes B's header. Classes that depend on each other,
// directly or around a longer ring, form a circle; the program prints every circle with the
// includes that close it and exits with 1, or prints nothing and exits with 0.
//
// Usage: tarvo_include_circles <project root>
// The roots searched, and the folders an include is looked up in, are those of the library's
// build: src, c/include, c/src and moduleconfig.

#include <algorithm>
#include <cctype>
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
    std::vector<fs::path> files;                       // relative to root
    std::map<fs::path, std::set<std::string>> headers; // folder -> header stems

    /// The class a file belongs to: the longest header stem of its folder that its name is, or
    /// extends by a capitalised topic; a file without such a header is a class of its own.
    std::string classOf(const fs::path& file) const
    {
        const fs::path folder = file.parent_path();
        const std::string name = file.stem().string();
        std::string best;
        const auto stems = headers.find(folder);
        if (stems != headers.end())
        {
            for (const std::string& stem : stems->second)
            {
                const bool extends = name.size() > stem.size() && name.compare(0, stem.size(), stem) == 0 &&
                                     std::isupper(static_cast<unsigned char>(name[stem.size()]));
                if ((name == stem || extends) && stem.size() > best.size())
                    best = stem;
            }
        }
        return (folder / (best.empty() ? name : best)).generic_string();
    }

    /// The header an include names, looked up beside the including file first.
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
    SourceTree tree{root, {}, {}};
    for (const std::string& r : Roots)
    {
        if (!fs::is_directory(root / r))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / r))
        {
            const fs::path extension = entry.path().extension();
            if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp"))
                continue;
            const fs::path file = fs::relative(entry.path(), root);
            tree.files.push_back(file);
            if (extension == ".h")
                tree.headers[file.parent_path()].insert(file.stem().string());
        }
    }
    std::sort(tree.files.begin(), tree.files.end());
    return tree;
}

struct Dependency
{
    std::string to;
    fs::path through; // the file whose include makes it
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
    for (const fs::path& file : tree.files)
    {
        const std::string from = tree.classOf(file);
        auto& edges = graph[from];
        std::ifstream in(tree.root / file);
        std::string line;
        while (std::getline(in, line))
        {
            const auto name = quotedInclude(line);
            if (!name)
                continue;
            const auto header = tree.resolve(file, *name);
            if (!header || header->extension() != ".h")
                continue;
            const std::string to = tree.classOf(*header);
            const bool known = std::any_of(edges.begin(), edges.end(), [&](const Dependency& d) { return d.to == to; });
            if (to != from && !known)
                edges.push_back({to, file});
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
    if (tree.files.empty())
    {
        std::cerr << "no sources below " << argv[1] << "\n";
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
                    std::cout << "  " << member << " -> " << d.to << " (" << d.through.generic_string() << ")\n";
    }
    return found.empty() ? 0 : 1;
}
