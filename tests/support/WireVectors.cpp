/*
 * Finds wire vectors by name, compares decoded fields with the expected ones, and cuts one
 * structure's entries out of a larger collection. Mismatches are reported through GoogleTest.
 */
#include "support/WireVectors.h"

#include "utility/PropertyCollection.h"

#include <gtest/gtest.h>

namespace tarvo::test {

const WireVector& wireVector(const std::vector<WireVector>& table, const std::string& name)
{
    for (const auto& vector : table)
        if (vector.name == name)
            return vector;
    ADD_FAILURE() << "no wire vector named \"" << name << "\"";
    // Static, so the returned reference stays valid after the call.
    static const WireVector none{};
    return none;
}

void expectWireFields(const utility::PropertyCollection& fields, const WireVector& vector)
{
    for (const auto& expected : vector.fields)
    {
        SCOPED_TRACE(expected.key);
        // A failed assertion leaves only this function; the calling test goes on.
        ASSERT_TRUE(fields.hasPropertyKey(expected.key));
        const Poco::Dynamic::Var actual = fields.getProperty(expected.key);
        // Checked before the values, since the text comparison below would accept the string "1"
        // for the number 1.
        ASSERT_EQ(actual.type(), expected.value.type());
        if (expected.value.type() == typeid(Bytes))
            EXPECT_EQ(actual.extract<Bytes>(), expected.value.extract<Bytes>());
        else
            EXPECT_EQ(actual.toString(), expected.value.toString());
    }
}

utility::PropertyCollection prefixedPart(const utility::PropertyCollection& fields, const std::string& prefix)
{
    std::vector<std::string> keys;
    fields.keys(prefix + ".", keys);
    utility::PropertyCollection part;
    // The extra 1 drops the dot.
    for (const auto& key : keys)
        part.setProperty(key.substr(prefix.size() + 1), fields.getProperty(key));
    return part;
}

} // namespace tarvo::test
