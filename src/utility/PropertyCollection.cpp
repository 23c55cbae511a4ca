/*
 * Keeps named dynamic values and their metadata in two ordered maps, with one mutex that the
 * locking methods take before they touch either. Public writes lock and then go through the
 * virtual store, which updates the map and emits the modified signal while the lock is still held.
 * Reads copy the value out under the lock, whereas the Unsafe and raw map accessors rely on a lock
 * the caller already holds. The free functions at the end build a collection from text and name
 * the types that the text forms show.
 */
#include "utility/PropertyCollection.h"

#include "utility/LoggerFormatter.h"
#include "utility/TextUtilities.h"

#include <Poco/Exception.h>

#include <cxxabi.h>

#include <cstdlib>
#include <string_view>

namespace tarvo::utility {

namespace {

/// The entries whose key begins with prefix form one contiguous run of an ordered map.
template <typename MapT, typename Visit>
void forEachWithPrefix(MapT& map, const std::string& prefix, Visit&& visit)
{
    // An ordered map keeps matching keys side by side: for prefix "knx." and keys "a", "knx.a",
    // "knx.b", "port", the walk starts at "knx.a" and stops at "port". An empty prefix starts at
    // the first entry.
    for (auto it = map.lower_bound(prefix); it != map.end() && beginsWith(it->first, prefix); ++it)
        visit(*it);
}

std::string demangle(const char* name)
{
    // The readable name comes from malloc, hence std::free as the deleter. A name that cannot be
    // demangled is returned as it was given.
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(name);
}

} // namespace

PropertyCollection::PropertyCollection() = default;

// The temporary lock lives until the delegated constructor has finished, so both maps are copied
// under a single hold of other's mutex.
PropertyCollection::PropertyCollection(const PropertyCollection& other)
    : PropertyCollection(other, ScopedLock(other._mutex))
{
}

PropertyCollection::PropertyCollection(const PropertyCollection& other, const ScopedLock&)
    : _values(other._values)
    , _meta(other._meta)
{
}

PropertyCollection& PropertyCollection::operator=(const PropertyCollection& other)
{
    // Self-assignment must leave before the locks: the mutex is not re-entrant, and both locks
    // below would be the same one.
    if (this == &other)
        return *this;
    ScopedLock sourceLock(other._mutex);
    ScopedLock ownLock(_mutex);
    _values = other._values;
    _meta = other._meta;
    return *this;
}

PropertyCollection::~PropertyCollection() = default;

void PropertyCollection::setProperty(const std::string& key, const Poco::Dynamic::Var& value)
{
    ScopedLock lock(_mutex);
    setPropertyUnsafe(key, value);
}

void PropertyCollection::setProperty(const std::string& key, Poco::Dynamic::Var&& value)
{
    ScopedLock lock(_mutex);
    setPropertyUnsafe(key, std::move(value));
}

void PropertyCollection::setPropertyUnsafe(const std::string& key, const Poco::Dynamic::Var& value)
{
    // The acquire pairs with the release in getModifiedSignal(), so a non-null pointer leads to a
    // fully built signal. Null means nobody has asked for the signal yet.
    ModifiedSignal* modified = _modified.load(std::memory_order_acquire);
    // The address tells whether this is the very object the temporary form announced. An override
    // that passes on a different value ends up in the copying branch below.
    if (_handedOver == &value)
    {
        // The value is the temporary form's own: Var has no move constructor, so an empty
        // entry takes its holder over by a swap.
        Poco::Dynamic::Var& handed = *_handedOver;
        _handedOver = nullptr;
        // An existing entry is kept and a missing one is created empty, so the swap serves both
        // cases without copying the value.
        const auto entry = _values.try_emplace(key).first;
        entry->second.swap(handed);
        // Handlers get the stored entry, because after the swap value no longer holds the new
        // contents.
        if (modified)
            (*modified)(key, entry->second);
        return;
    }
    _values.insert_or_assign(key, value);
    if (modified)
        (*modified)(key, value);
}

void PropertyCollection::setPropertyUnsafe(const std::string& key, Poco::Dynamic::Var&& value)
{
    // Resets the pointer on every way out, also when an override throws or never calls the base
    // store. A pointer left behind could match a later value at the same address, which would then
    // be emptied by mistake.
    struct HandOver
    {
        Poco::Dynamic::Var*& slot;
        ~HandOver() { slot = nullptr; }
    } handOver{_handedOver};
    _handedOver = &value;
    setPropertyUnsafe(key, static_cast<const Poco::Dynamic::Var&>(value));
}

Poco::Dynamic::Var PropertyCollection::getProperty(const std::string& key) const
{
    ScopedLock lock(_mutex);
    return getPropertyUnsafe(key);
}

Poco::Dynamic::Var PropertyCollection::getProperty(const std::string& key,
                                                   const Poco::Dynamic::Var& defaultValue) const
{
    ScopedLock lock(_mutex);
    return getPropertyUnsafe(key, defaultValue);
}

// The reference points into the map, so it is good only while the entry exists; keep the lock for
// as long as it is used.
const Poco::Dynamic::Var& PropertyCollection::getPropertyUnsafe(const std::string& key) const
{
    auto it = _values.find(key);
    if (it == _values.end())
        throw Poco::NotFoundException(key);
    return it->second;
}

// For a missing key the result is defaultValue itself, not a copy, so the argument must outlive
// the use of the reference.
const Poco::Dynamic::Var& PropertyCollection::getPropertyUnsafe(const std::string& key,
                                                                const Poco::Dynamic::Var& defaultValue) const
{
    auto it = _values.find(key);
    return it == _values.end() ? defaultValue : it->second;
}

bool PropertyCollection::hasPropertyKey(const std::string& key) const
{
    ScopedLock lock(_mutex);
    return _values.count(key) != 0;
}

bool PropertyCollection::isEmpty() const
{
    ScopedLock lock(_mutex);
    return _values.empty();
}

bool PropertyCollection::isEmpty(const std::string& key) const
{
    ScopedLock lock(_mutex);
    auto it = _values.find(key);
    return it == _values.end() || it->second.isEmpty();
}

void PropertyCollection::removeProperty(const std::string& key)
{
    ScopedLock lock(_mutex);
    _values.erase(key);
}

// Only the values go; the metadata stays.
void PropertyCollection::clear()
{
    ScopedLock lock(_mutex);
    _values.clear();
}

void PropertyCollection::keys(const std::string& prefix, std::vector<std::string>& out) const
{
    ScopedLock lock(_mutex);
    forEachWithPrefix(_values, prefix, [&out](const Map::value_type& entry) { out.push_back(entry.first); });
}

// Takes no lock itself, since the call it forwards to locks the same non-re-entrant mutex.
void PropertyCollection::keys(std::vector<std::string>& out) const
{
    keys(std::string(), out);
}

// This collection stays locked while target locks itself and emits its signal for each entry.
// Target must therefore be another collection, and its handlers must not call locking operations
// of this one.
void PropertyCollection::filter(const std::string& prefix, PropertyCollection& target) const
{
    ScopedLock lock(_mutex);
    forEachWithPrefix(_values, prefix,
                      [&target](const Map::value_type& entry) { target.setProperty(entry.first, entry.second); });
}

void PropertyCollection::join(const std::string& filterPrefix, const std::string& newPrefix,
                              const PropertyCollection& source, bool overwrite)
{
    // Only the own mutex is taken; the caller has to keep source from changing meanwhile.
    ScopedLock lock(_mutex);
    forEachWithPrefix(source._values, filterPrefix, [&](const Map::value_type& entry) {
        // The filter prefix is not stripped: with newPrefix "knx", the entry "port.id" arrives as
        // "knx.port.id". Without overwrite, emplace leaves a key that is already present as it is.
        std::string key = newPrefix.empty() ? entry.first : newPrefix + '.' + entry.first;
        if (overwrite)
            _values.insert_or_assign(std::move(key), entry.second);
        else
            _values.emplace(std::move(key), entry.second);
    });
}

void PropertyCollection::join(const std::string& filterPrefix, const PropertyCollection& source, bool overwrite)
{
    join(filterPrefix, std::string(), source, overwrite);
}

void PropertyCollection::join(const PropertyCollection& source, bool overwrite)
{
    join(std::string(), std::string(), source, overwrite);
}

void PropertyCollection::setPropertyMeta(const std::string& metaKey, const Poco::Dynamic::Var& value)
{
    ScopedLock lock(_mutex);
    _meta.insert_or_assign(metaKey, value);
}

Poco::Dynamic::Var PropertyCollection::getPropertyMeta(const std::string& metaKey,
                                                       const Poco::Dynamic::Var& defaultValue) const
{
    ScopedLock lock(_mutex);
    auto it = _meta.find(metaKey);
    return it == _meta.end() ? defaultValue : it->second;
}

bool PropertyCollection::hasPropertyMetaKey(const std::string& metaKey) const
{
    ScopedLock lock(_mutex);
    return _meta.count(metaKey) != 0;
}

const PropertyCollection::Map& PropertyCollection::getMetaMap() const
{
    return _meta;
}

PropertyCollection::Map& PropertyCollection::getMetaMap()
{
    return _meta;
}

// Unlike setPropertyMeta(), this does not lock, so it can be called between lock() and unlock().
void PropertyCollection::setMetaMap(const Map& map)
{
    if (&map != &_meta)
        _meta = map;
}

void PropertyCollection::lock() const
{
    _mutex.lock();
}

void PropertyCollection::unlock() const
{
    _mutex.unlock();
}

Poco::FastMutex& PropertyCollection::getMutex() const
{
    return _mutex;
}

const PropertyCollection::Map& PropertyCollection::getMap() const
{
    return _values;
}

PropertyCollection::Map& PropertyCollection::getMap()
{
    return _values;
}

PropertyCollection::ConstIterator PropertyCollection::begin() const
{
    return _values.cbegin();
}

PropertyCollection::ConstIterator PropertyCollection::end() const
{
    return _values.cend();
}

PropertyCollection::ModifiedSignal& PropertyCollection::getModifiedSignal()
{
    // Concurrent first callers wait here and share one signal. The owner is filled before the
    // pointer is published, and the collection's mutex is not involved, so a caller may already
    // hold it.
    std::call_once(_modifiedOnce, [this] {
        _modifiedOwner = std::make_unique<ModifiedSignal>();
        _modified.store(_modifiedOwner.get(), std::memory_order_release);
    });
    return *_modified.load(std::memory_order_acquire);
}

std::string PropertyCollection::toString() const
{
    return render(false);
}

std::string PropertyCollection::toStringWithType() const
{
    return render(true);
}

std::string PropertyCollection::render(bool withType) const
{
    ScopedLock lock(_mutex);
    std::string text;
    for (const auto& [key, value] : _values)
    {
        text += key;
        text += "::";
        // Both number forms are requested: a uint8_t of 31 under "id" gives "id::31 = 0x1F",
        // followed by "(Type:unsigned char)" when types are wanted.
        text += LoggerFormatter::toString(value, true, true);
        if (withType)
        {
            text += "(Type:";
            text += simplifiedTypeName(value);
            text += ')';
        }
        text += '\n';
    }
    return text;
}

// For "a:1,b:2:3" only a is stored, as the text "1"; the second piece has three parts and is
// skipped. A repeated key keeps its last value.
PropertyCollection createPropertyCollection(const std::string& text)
{
    PropertyCollection collection;
    for (const std::string& piece : split(text, ","))
    {
        std::vector<std::string> parts = split(piece, ":");
        if (parts.size() == 2)
            collection.setProperty(parts[0], parts[1]);
    }
    return collection;
}

std::string simplifiedTypeName(const Poco::Dynamic::Var& value)
{
    if (value.isString())
        return "std::string";

    // A leading '*' is a marker of the C++ runtime for names compared by address, not part of the
    // mangled name, and would stop it from being demangled.
    const char* raw = value.type().name();
    if (*raw == '*')
        ++raw;
    std::string name = demangle(raw);

    constexpr std::string_view vectorMark = "std::vector<";
    const auto start = name.find(vectorMark);
    if (start == std::string::npos)
        return name;
    // Cuts out the element type up to the allocator argument: "std::vector<unsigned char,
    // std::allocator<unsigned char> >" becomes "std::vector of type:unsigned char".
    const auto first = start + vectorMark.size();
    const auto comma = name.find(',', first);
    return "std::vector of type:" + name.substr(first, comma == std::string::npos ? std::string::npos : comma - first);
}

} // namespace tarvo::utility
