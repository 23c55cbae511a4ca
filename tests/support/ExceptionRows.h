#pragma once

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <type_traits>
#include <typeinfo>

namespace tarvo::test {

/// One class of an exception family as a test expects it: its name() text, the code a
/// default-constructed instance carries, and the base it must derive from.
struct ExceptionRow
{
    std::type_index type;
    const char* name;
    int code;
    std::function<std::unique_ptr<Poco::Exception>()> make;
    std::function<bool(const Poco::Exception&)> derivesFromBase;
};

template <typename E, typename Base>
ExceptionRow exceptionRow(const char* name, int code)
{
    return {typeid(E), name, code, [] { return std::make_unique<E>(); },
            [](const Poco::Exception& e) {
                // Every class of a family derives from Poco::Exception; no cast to test that.
                if constexpr (std::is_same_v<Base, Poco::Exception>)
                    return true;
                else
                    return dynamic_cast<const Base*>(&e) != nullptr;
            }};
}

/// Checks name, code, display text, base, and that clone and rethrow keep the class.
inline void expectExceptionRow(const ExceptionRow& row)
{
    SCOPED_TRACE(row.name);
    const std::unique_ptr<Poco::Exception> e = row.make();
    // typeid of the object itself, so that no call of the pointer's operator* is in its operand.
    const Poco::Exception& made = *e;
    EXPECT_EQ(std::type_index(typeid(made)), row.type);
    EXPECT_STREQ(e->name(), row.name);
    EXPECT_EQ(e->code(), row.code);
    EXPECT_EQ(e->displayText(), row.name);
    EXPECT_STREQ(e->className(), typeid(made).name());
    EXPECT_TRUE(row.derivesFromBase(*e));

    const std::unique_ptr<Poco::Exception> copy(e->clone());
    try
    {
        copy->rethrow();
        ADD_FAILURE() << "rethrow threw nothing";
    }
    catch (const Poco::Exception& thrown)
    {
        EXPECT_EQ(std::type_index(typeid(thrown)), row.type);
        EXPECT_EQ(thrown.code(), row.code);
    }
}

} // namespace tarvo::test
