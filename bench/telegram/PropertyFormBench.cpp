// The property-collection form of a frame view, and the view made again from it.

#include "support/AllocationScope.h"
#include "support/BenchCase.h"

#include "frame/knx/PropertyValueResponse.h"
#include "utility/PropertyCollection.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace tarvo;
using bench::AllocationScope;
using bench::BenchCase;
using bench::Goal;
using frame::knx::PropertyValueResponse;
using utility::PropertyCollection;

namespace {

// A_PropertyValue_Response: object 1, property 14, one element from index 1, two data octets.
std::vector<std::uint8_t> responseBytes()
{
    // The octets 0x10 0x01 hold the element count in the upper four bits and the start index in
    // the lower twelve, both 1 here. The last two octets are the data.
    return {0x03, 0xD6, 0x01, 0x0E, 0x10, 0x01, 0x00, 0x07};
}

// The keys must be spelled as the view spells them, since decodesAlike compares the two
// collections as text. As constants they are not constructed again in the timed loops.
const std::string KeyData = "frame.data";
const std::string KeySize = "frame.size";
const std::string KeyProtocol = "frame.protocol";
const std::string KeyName = "frame.name";
const std::string KeyApci = "apci";
const std::string KeyObjectIndex = "object_index";
const std::string KeyPropertyId = "property_id";
const std::string KeyNrOfElem = "nr_of_elem";
const std::string KeyStartIndex = "start_index";
const std::string KeyTail = "data";

// The hand-written decoded form: the same keys and value types, read with shifts and masks.
void toPlainCollection(const std::vector<std::uint8_t>& bytes, PropertyCollection& collection)
{
    // The caller must pass at least the six fixed octets, because p[0] to p[5] are read by index.
    const std::uint8_t* p = bytes.data();
    collection.setProperty(KeyData, bytes);
    // The casts here and below fix the stored type as well as the value. The comparison includes
    // types, so a plain size_t or int could make the forms differ.
    collection.setProperty(KeySize, static_cast<std::uint64_t>(bytes.size()));
    collection.setProperty(KeyProtocol, std::string("knx"));
    collection.setProperty(KeyName, std::string("PropertyValueResponse"));
    // The two low bits of the first octet lead: 0x03 and 0xD6 give 0x3D6.
    collection.setProperty(KeyApci, static_cast<std::uint16_t>((p[0] & 0x03u) << 8 | p[1]));
    collection.setProperty(KeyObjectIndex, p[2]);
    collection.setProperty(KeyPropertyId, p[3]);
    collection.setProperty(KeyNrOfElem, static_cast<std::uint8_t>(p[4] >> 4));
    // Drops the element count from the upper half of p[4]: 0x10 and 0x01 give 1.
    collection.setProperty(KeyStartIndex, static_cast<std::uint16_t>((p[4] & 0x0Fu) << 8 | p[5]));
    collection.setProperty(KeyTail, std::vector<std::uint8_t>(bytes.begin() + 6, bytes.end()));
}

// Rebuilds the octets from the decoded fields and the tail, without using the raw copy under
// KeyData.
void fromPlainCollection(const PropertyCollection& collection, std::vector<std::uint8_t>& bytes)
{
    // Held in a local because data below refers to the vector inside it; a temporary would be gone
    // by the next line.
    const Poco::Dynamic::Var tail = collection.getProperty(KeyTail);
    const auto& data = tail.extract<std::vector<std::uint8_t>>();
    // Sizes the result first, 6 + 2 = 8 octets for the sample, so that the indexed writes and the
    // copy at the end stay inside it.
    bytes.assign(6 + data.size(), 0);
    const auto apci = collection.getProperty(KeyApci).convert<std::uint16_t>();
    const auto start = collection.getProperty(KeyStartIndex).convert<std::uint16_t>();
    bytes[0] = static_cast<std::uint8_t>(apci >> 8 & 0x03u);
    bytes[1] = static_cast<std::uint8_t>(apci);
    bytes[2] = collection.getProperty(KeyObjectIndex).convert<std::uint8_t>();
    bytes[3] = collection.getProperty(KeyPropertyId).convert<std::uint8_t>();
    // Count 1 and start index 1 give 0x10 here and 0x01 in the next octet. The mask keeps a start
    // index above 0x0FFF from running into the count.
    bytes[4] = static_cast<std::uint8_t>(collection.getProperty(KeyNrOfElem).convert<std::uint8_t>() << 4 |
                                         (start >> 8 & 0x0Fu));
    bytes[5] = static_cast<std::uint8_t>(start);
    std::copy(data.begin(), data.end(), bytes.begin() + 6);
}

// Checks both directions on one sample: the two collections must match in values and types, and
// both ways back must yield the original octets.
bool decodesAlike()
{
    std::vector<std::uint8_t> bytes = responseBytes();
    PropertyValueResponse view(bytes.data(), bytes.size(), frame::Buffer::Reference);
    PropertyCollection decoded;
    view.toPropertyCollection(decoded);
    PropertyCollection plain;
    toPlainCollection(bytes, plain);
    if (decoded.toStringWithType() != plain.toStringWithType())
        return false;
    const PropertyValueResponse back(decoded);
    std::vector<std::uint8_t> plainBack;
    fromPlainCollection(plain, plainBack);
    return back.getVector() == bytes && plainBack == bytes;
}

// Stores the number of properties as a counter that the allocation goals divide by and the summary
// shows. It has to be set on the reference too, so that its column has a figure.
void setEntries(benchmark::State& state, const PropertyCollection& collection)
{
    state.counters["entries"] = static_cast<double>(collection.getMap().size());
}

void toCollection(benchmark::State& state)
{
    if (!decodesAlike())
        state.SkipWithError("the view decodes otherwise than the reference");
    std::vector<std::uint8_t> bytes = responseBytes();
    const PropertyValueResponse view(bytes.data(), bytes.size(), frame::Buffer::Reference);
    {
        // The block closes the scope before the collection for setEntries is built, which keeps
        // that one's allocations out of the figures.
        AllocationScope allocations(state);
        for (auto _ : state)
        {
            // A new collection on each pass, so filling it from empty and destroying it are both
            // timed.
            PropertyCollection collection;
            view.toPropertyCollection(collection);
            benchmark::DoNotOptimize(collection.getMap().size());
        }
    }
    // The loop's collections are gone by now, so one more is made for counting its entries.
    PropertyCollection collection;
    view.toPropertyCollection(collection);
    setEntries(state, collection);
}

void toCollectionReference(benchmark::State& state)
{
    const std::vector<std::uint8_t> bytes = responseBytes();
    {
        AllocationScope allocations(state);
        for (auto _ : state)
        {
            PropertyCollection collection;
            // Has the same ten properties to set as the view, so the ratio compares two ways of
            // producing equal content.
            toPlainCollection(bytes, collection);
            benchmark::DoNotOptimize(collection.getMap().size());
        }
    }
    PropertyCollection collection;
    toPlainCollection(bytes, collection);
    setEntries(state, collection);
}

void fromCollection(benchmark::State& state)
{
    if (!decodesAlike())
        state.SkipWithError("the view decodes otherwise than the reference");
    std::vector<std::uint8_t> bytes = responseBytes();
    PropertyCollection collection;
    // The collection is filled once ahead of the scope; the loop measures making a view from it
    // and nothing of the decoding.
    PropertyValueResponse(bytes.data(), bytes.size(), frame::Buffer::Reference).toPropertyCollection(collection);
    {
        AllocationScope allocations(state);
        for (auto _ : state)
        {
            const PropertyValueResponse view(collection);
            // Using the pointer keeps the construction of the view from being optimised away.
            benchmark::DoNotOptimize(view.getPointer());
        }
    }
    setEntries(state, collection);
}

void fromCollectionReference(benchmark::State& state)
{
    const std::vector<std::uint8_t> bytes = responseBytes();
    PropertyCollection collection;
    toPlainCollection(bytes, collection);
    {
        AllocationScope allocations(state);
        for (auto _ : state)
        {
            // Starts empty on each pass, so the reference also pays for the storage of its result,
            // as a newly made view has to.
            std::vector<std::uint8_t> out;
            fromPlainCollection(collection, out);
            benchmark::DoNotOptimize(out.data());
        }
    }
    setEntries(state, collection);
}

bool registerCases()
{
    // The goal is one allocation per entry: with the ten properties of this form, up to 10 per
    // operation. The last list names the counters the summary prints in addition.
    BenchCase::add({"view/property-value-response/to-collection", toCollection, toCollectionReference,
                    {{"allocs", Goal::AtMost, 1, "entries"}}, {"entries"}});
    BenchCase::add({"view/property-value-response/from-collection", fromCollection, fromCollectionReference,
                    {{"allocs", Goal::AtMost, 1, "entries"}}, {"entries"}});
    return true;
}

// Registers the cases as a side effect of its initialisation; its value is not used in this file.
const bool registered = registerCases();

} // namespace
