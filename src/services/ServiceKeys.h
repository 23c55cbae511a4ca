#pragma once

#include "services/AddressExtraction.h"
#include "services/Service.h"
#include "services/ServiceView.h"
#include "utility/Lasting.h"

#include <Poco/Types.h>

#include <string>
#include <utility>

// The keys of a service are one list, written once in its header, from which its key
// constants, its defaults and its views are made:
//
//   #define TARVO_KEY_WRITE_KEYS(IN, OUT) IN(Level, Poco::UInt8, 0) IN(Key, Poco::UInt32, 0) OUT(Level, Poco::UInt8, 0)
//
// Each row names the key's last part, its value type and its default; IN rows are "input."
// keys (constant Name_In, view accessors setName/getName), OUT rows "output." keys (Name_Out).
// setProperties writes the rows in list order, after "service.type". Three more kinds of input
// row:
// - IN##_SPELLED(Name, Type, Default, "input.Text"): a key whose text is not "input." and its
//   name (the system's own spelling); its constant Name_In holds the text, the rest is an IN row;
// - IN##_ADDRESS(Name, Type, Default): a key that holds an individual address; its getter reads
//   it with extractIndividualAddress, so the key may hold an address text;
// - IN##_INHERITED(Name, Type, Default): a key of the base class (its constant Name_In) whose
//   default the service changes; no constant and no accessors of its own.

#define TARVO_SERVICE_KEY_CONSTANT_IN(NAME, TYPE, DEFAULT) \
    static inline const std::string& NAME##_In = ::tarvo::utility::lastingText("input." #NAME);
#define TARVO_SERVICE_KEY_CONSTANT_OUT(NAME, TYPE, DEFAULT) \
    static inline const std::string& NAME##_Out = ::tarvo::utility::lastingText("output." #NAME);
#define TARVO_SERVICE_KEY_CONSTANT_IN_SPELLED(NAME, TYPE, DEFAULT, TEXT) \
    static inline const std::string& NAME##_In = ::tarvo::utility::lastingText(TEXT);
#define TARVO_SERVICE_KEY_CONSTANT_IN_ADDRESS TARVO_SERVICE_KEY_CONSTANT_IN
#define TARVO_SERVICE_KEY_CONSTANT_IN_INHERITED TARVO_SERVICE_KEY_SKIP

#define TARVO_SERVICE_KEY_DEFAULT_IN(NAME, TYPE, DEFAULT) setProperty(NAME##_In, static_cast<TYPE>(DEFAULT));
#define TARVO_SERVICE_KEY_DEFAULT_OUT(NAME, TYPE, DEFAULT) setProperty(NAME##_Out, static_cast<TYPE>(DEFAULT));
#define TARVO_SERVICE_KEY_DEFAULT_IN_SPELLED(NAME, TYPE, DEFAULT, TEXT) TARVO_SERVICE_KEY_DEFAULT_IN(NAME, TYPE, DEFAULT)
#define TARVO_SERVICE_KEY_DEFAULT_IN_ADDRESS TARVO_SERVICE_KEY_DEFAULT_IN
#define TARVO_SERVICE_KEY_DEFAULT_IN_INHERITED TARVO_SERVICE_KEY_DEFAULT_IN

#define TARVO_SERVICE_KEY_SKIP(NAME, TYPE, DEFAULT)
#define TARVO_SERVICE_KEY_SKIP_SPELLED(NAME, TYPE, DEFAULT, TEXT)
#define TARVO_SERVICE_KEY_SKIP_ADDRESS TARVO_SERVICE_KEY_SKIP
#define TARVO_SERVICE_KEY_SKIP_INHERITED TARVO_SERVICE_KEY_SKIP

/// The key constants of the list KEYS, inside the service class.
#define TARVO_SERVICE_KEY_CONSTANTS(KEYS) KEYS(TARVO_SERVICE_KEY_CONSTANT_IN, TARVO_SERVICE_KEY_CONSTANT_OUT)
/// The defaults of the list KEYS, in the service's setProperties.
#define TARVO_SERVICE_KEY_DEFAULTS(KEYS) KEYS(TARVO_SERVICE_KEY_DEFAULT_IN, TARVO_SERVICE_KEY_DEFAULT_OUT)

/// Inside the class CLS (a service over BASE) with the key list KEYS: ServiceTypeLabel (the
/// class name), the key constants, the constructors of every service class, BASE::run beside
/// the class's own run(...) shortcuts, and the private setProperties writing the label and the
/// defaults. The source adds TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(CLS, BASE). Leaves the class
/// in public.
#define TARVO_SERVICE_MEMBERS(CLS, BASE, KEYS)                                               \
public:                                                                                      \
    static inline const std::string& ServiceTypeLabel = ::tarvo::utility::lastingText(#CLS); \
    TARVO_SERVICE_KEY_CONSTANTS(KEYS)                                                        \
    TARVO_DECLARE_SERVICE_CONSTRUCTORS(CLS);                                                 \
    using BASE::run;                                                                         \
                                                                                             \
private:                                                                                     \
    void setProperties()                                                                     \
    {                                                                                        \
        setProperty(ServiceType, ServiceTypeLabel);                                          \
        TARVO_SERVICE_KEY_DEFAULTS(KEYS)                                                     \
    }                                                                                        \
                                                                                             \
public:

/// TARVO_SERVICE_MEMBERS with the runImpl that the service overrides.
#define TARVO_SERVICE(CLS, BASE, KEYS)     \
    TARVO_SERVICE_MEMBERS(CLS, BASE, KEYS) \
protected:                                 \
    bool runImpl() override;               \
                                           \
public:

#define TARVO_SERVICE_VIEW_ACCESSORS(NAME, TYPE, KEY)                                    \
    /** A list by reference to const, a number or bool by value (ServiceKeyArgument). */ \
    void set##NAME(::tarvo::services::ServiceKeyArgument<TYPE> value)                    \
    {                                                                                    \
        this->template write<TYPE>(Keys::KEY, value);                                    \
    }                                                                                    \
    TYPE get##NAME() const { return this->template read<TYPE>(Keys::KEY); }
#define TARVO_SERVICE_VIEW_ACCESSORS_IN(NAME, TYPE, DEFAULT) TARVO_SERVICE_VIEW_ACCESSORS(NAME, TYPE, NAME##_In)
#define TARVO_SERVICE_VIEW_ACCESSORS_OUT(NAME, TYPE, DEFAULT) TARVO_SERVICE_VIEW_ACCESSORS(NAME, TYPE, NAME##_Out)
#define TARVO_SERVICE_VIEW_ACCESSORS_IN_SPELLED(NAME, TYPE, DEFAULT, TEXT) TARVO_SERVICE_VIEW_ACCESSORS_IN(NAME, TYPE, DEFAULT)
#define TARVO_SERVICE_VIEW_ACCESSORS_IN_ADDRESS(NAME, TYPE, DEFAULT)                                      \
    void set##NAME(TYPE value) { this->template write<TYPE>(Keys::NAME##_In, value); }                    \
    TYPE get##NAME() const                                                                                \
    {                                                                                                     \
        return ::tarvo::services::extractIndividualAddress(this->service().getProperty(Keys::NAME##_In)); \
    }
#define TARVO_SERVICE_VIEW_ACCESSORS_IN_INHERITED TARVO_SERVICE_KEY_SKIP

/// Inside a view of the class CLS over BASE<CLS> (ServiceView or DeviceServiceInputView): the
/// base's constructor and the accessors of the rows that IN_ROW and OUT_ROW make; for a view
/// with more members of its own. Leaves the class in public.
#define TARVO_SERVICE_VIEW_BODY(CLS, KEYS, BASE, IN_ROW, OUT_ROW) \
    using Keys = CLS;                                             \
    using Base = BASE<CLS>;                                       \
                                                                  \
public:                                                           \
    using Base::Base;                                             \
    KEYS(IN_ROW, OUT_ROW)

/// The view VIEW of the class CLS over BASE, with the accessors of the rows that IN_ROW and
/// OUT_ROW make.
#define TARVO_SERVICE_VIEW(CLS, KEYS, VIEW, BASE, IN_ROW, OUT_ROW) \
    class VIEW : public BASE<CLS>                                  \
    {                                                              \
        TARVO_SERVICE_VIEW_BODY(CLS, KEYS, BASE, IN_ROW, OUT_ROW)  \
    }

/// After the class CLS, its input view CLS_In alone over INPUT_BASE (ServiceView, or
/// DeviceServiceInputView for a device service, which adds the target's individual address):
/// one setter and getter per IN row, named after the row. For a service without outputs, or
/// one whose output view names its accessors otherwise.
#define TARVO_SERVICE_INPUT_VIEW(CLS, KEYS, INPUT_BASE) \
    TARVO_SERVICE_VIEW(CLS, KEYS, CLS##_In, INPUT_BASE, TARVO_SERVICE_VIEW_ACCESSORS_IN, TARVO_SERVICE_KEY_SKIP)

/// After the class CLS, in namespace tarvo::services: its input view CLS_In (as above), its
/// output view CLS_Out (one setter and getter per OUT row), and ServiceViews<CLS> naming both.
#define TARVO_SERVICE_VIEWS(CLS, KEYS, INPUT_BASE)                                                   \
    TARVO_SERVICE_INPUT_VIEW(CLS, KEYS, INPUT_BASE);                                                 \
    TARVO_SERVICE_VIEW(CLS, KEYS, CLS##_Out, ::tarvo::services::ServiceView, TARVO_SERVICE_KEY_SKIP, \
                       TARVO_SERVICE_VIEW_ACCESSORS_OUT);                                            \
    template <>                                                                                      \
    struct ServiceViews<CLS>                                                                         \
    {                                                                                                \
        using In = CLS##_In;                                                                         \
        using Out = CLS##_Out;                                                                       \
    }
