#pragma once

#include "tarvo_export.h"

#include <Poco/Dynamic/Var.h>
#include <Poco/Mutex.h>
#include <Poco/ScopedLock.h>
#include <boost/signals2/signal.hpp>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

namespace tarvo::utility {

/// A thread-safe record of named values.
///
/// One non-re-entrant mutex guards a map from key to dynamic value and a
/// second map of per-key metadata. Every write through setProperty() emits the
/// modified signal while the mutex is still held, so a handler must not call a
/// locking operation of the same collection (getPropertyUnsafe() is fine).
/// join(), removals, clear(), assignment and metadata writes emit nothing.
///
/// The signal is made when getModifiedSignal() is first called: a collection whose
/// signal nobody asked for has no handler to call, and writes to it skip the emission.
class TARVO_EXPORT PropertyCollection
{
public:
    using Map = std::map<std::string, Poco::Dynamic::Var>;
    using ConstIterator = Map::const_iterator;
    using ScopedLock = Poco::ScopedLock<Poco::FastMutex>;
    using ModifiedSignal = boost::signals2::signal<void(const std::string&, const Poco::Dynamic::Var&)>;

    PropertyCollection();

    /// Copies values and metadata under other's lock; handlers are never copied.
    PropertyCollection(const PropertyCollection& other);

    /// Copies values and metadata from other, whose lock the caller holds.
    PropertyCollection(const PropertyCollection& other, const ScopedLock& held);

    /// Replaces both maps by copies of other's (other's lock first, then the own);
    /// the own signal and its handlers stay, nothing is emitted.
    PropertyCollection& operator=(const PropertyCollection& other);

    virtual ~PropertyCollection();

    // Values

    void setProperty(const std::string& key, const Poco::Dynamic::Var& value);
    /// The same for a value made for the call (setProperty(key, 42)): its holder is taken over
    /// instead of copied.
    void setProperty(const std::string& key, Poco::Dynamic::Var&& value);

    /// Stores value under key and emits the modified signal; the caller holds the lock.
    virtual void setPropertyUnsafe(const std::string& key, const Poco::Dynamic::Var& value);
    /// The same through the virtual form above (so a subclass's override runs), whose base
    /// store then takes the value's holder over instead of copying it (value is left empty).
    void setPropertyUnsafe(const std::string& key, Poco::Dynamic::Var&& value);

    /// Throws Poco::NotFoundException with the key as message when key is missing.
    Poco::Dynamic::Var getProperty(const std::string& key) const;
    Poco::Dynamic::Var getProperty(const std::string& key, const Poco::Dynamic::Var& defaultValue) const;

    /// Lock-free reads for a caller that holds the lock (or a modified-signal handler).
    virtual const Poco::Dynamic::Var& getPropertyUnsafe(const std::string& key) const;
    virtual const Poco::Dynamic::Var& getPropertyUnsafe(const std::string& key,
                                                        const Poco::Dynamic::Var& defaultValue) const;

    bool hasPropertyKey(const std::string& key) const;
    bool isEmpty() const;
    /// True when key is missing or holds an empty value.
    bool isEmpty(const std::string& key) const;
    void removeProperty(const std::string& key);
    void clear();

    /// Appends every key beginning with prefix, ascending; out is not cleared.
    void keys(const std::string& prefix, std::vector<std::string>& out) const;
    void keys(std::vector<std::string>& out) const;

    // Between collections

    /// Writes every entry whose key begins with prefix into target through its setProperty().
    void filter(const std::string& prefix, PropertyCollection& target) const;

    /// Copies source entries whose key begins with filterPrefix into this collection,
    /// under "newPrefix.key" when newPrefix is not empty. The source is read without
    /// its lock; no signal is emitted, no metadata copied.
    void join(const std::string& filterPrefix, const std::string& newPrefix, const PropertyCollection& source,
              bool overwrite);
    void join(const std::string& filterPrefix, const PropertyCollection& source, bool overwrite);
    void join(const PropertyCollection& source, bool overwrite);

    // Metadata

    void setPropertyMeta(const std::string& metaKey, const Poco::Dynamic::Var& value);
    Poco::Dynamic::Var getPropertyMeta(const std::string& metaKey, const Poco::Dynamic::Var& defaultValue) const;
    bool hasPropertyMetaKey(const std::string& metaKey) const;
    const Map& getMetaMap() const;
    Map& getMetaMap();
    void setMetaMap(const Map& map);

    // Raw access, bracketed by lock()/unlock()

    void lock() const;
    void unlock() const;
    const Map& getMap() const;
    Map& getMap();
    ConstIterator begin() const;
    ConstIterator end() const;
    ModifiedSignal& getModifiedSignal();

    // Text forms: one "key::value" line per entry, ascending

    std::string toString() const;
    std::string toStringWithType() const;

protected:
    /// The mutex behind lock()/unlock(), for subclasses that copy under a held lock.
    Poco::FastMutex& getMutex() const;

private:
    std::string render(bool withType) const;

    mutable Poco::FastMutex _mutex;
    // The value the temporary form of setPropertyUnsafe hands to the virtual one, whose base
    // store may take it over; null otherwise. Under the lock, like every store.
    Poco::Dynamic::Var* _handedOver = nullptr;
    Map _values;
    Map _meta;
    std::once_flag _modifiedOnce;
    std::unique_ptr<ModifiedSignal> _modifiedOwner;
    std::atomic<ModifiedSignal*> _modified{nullptr};
};

/// Builds a collection from "key:value,key:value"; pieces that are not exactly
/// one key and one value are skipped. Every value is stored as text.
PropertyCollection createPropertyCollection(const std::string& text);

/// A readable name of the type that value holds, for diagnostic text.
std::string simplifiedTypeName(const Poco::Dynamic::Var& value);

/// A dynamic value holding value's contents, moved in rather than copied: Var copies whatever it
/// is made from, so it is made from an empty value of the same type and its holder's value is then
/// swapped with the given one (the holder owns that value, so writing to it is sound). For texts and
/// byte vectors, whose copy would allocate again; value is left empty.
template <class T>
Poco::Dynamic::Var takeIntoVar(T&& value)
{
    using Value = std::decay_t<T>;
    static_assert(!std::is_lvalue_reference_v<T>, "pass a value that may be emptied");
    Poco::Dynamic::Var var{Value()};
    const_cast<Value&>(var.extract<Value>()).swap(value);
    return var;
}

} // namespace tarvo::utility
