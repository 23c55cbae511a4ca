#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

// Accessor mixins for fields that several families name alike but place differently.
// Each one wraps a family template (Base) and reaches the field through the name the
// family gives its descriptor, so one accessor serves every frame that has the field.

template <class Base>
class ReturnCodeAccess : public Base
{
public:
    using Base::Base;
    std::uint8_t getReturnCode() const { return this->template readField<Base::ReturnCode>(); }
    void setReturnCode(std::uint8_t code) { this->template writeField<Base::ReturnCode>(code); }
};

template <class Base>
class NumberAccess : public Base
{
public:
    using Base::Base;
    std::uint8_t getNumber() const { return this->template readField<Base::Number>(); }
    void setNumber(std::uint8_t number) { this->template writeField<Base::Number>(number); }
};

template <class Base>
class LevelAccess : public Base
{
public:
    using Base::Base;
    std::uint8_t getLevel() const { return this->template readField<Base::Level>(); }
    void setLevel(std::uint8_t level) { this->template writeField<Base::Level>(level); }
};

template <class Base>
class KeyAccess : public Base
{
public:
    using Base::Base;
    std::uint32_t getKey() const { return this->template readField<Base::Key>(); }
    void setKey(std::uint32_t key) { this->template writeField<Base::Key>(key); }
};

/// The element count and first element index of a property value access.
template <class Base>
class ElementRangeAccess : public Base
{
public:
    using Base::Base;
    std::uint8_t getNrOfElem() const { return this->template readField<Base::NrOfElem>(); }
    void setNrOfElem(std::uint8_t count) { this->template writeField<Base::NrOfElem>(count); }
    std::uint16_t getStartIndex() const { return this->template readField<Base::StartIndex>(); }
    void setStartIndex(std::uint16_t index) { this->template writeField<Base::StartIndex>(index); }
};

/// Write permission, maximum element count and access levels of a property description.
template <class Base>
class DescriptionAccess : public Base
{
public:
    using Base::Base;
    std::uint8_t getWriteEnabled() const { return this->template readField<Base::WriteEnabled>(); }
    void setWriteEnabled(std::uint8_t flag) { this->template writeField<Base::WriteEnabled>(flag); }
    std::uint16_t getMaxNrOfElem() const { return this->template readField<Base::MaxNrOfElem>(); }
    void setMaxNrOfElem(std::uint16_t count) { this->template writeField<Base::MaxNrOfElem>(count); }
    std::uint8_t getReadLevelAccess() const { return this->template readField<Base::ReadLevelAccess>(); }
    void setReadLevelAccess(std::uint8_t level) { this->template writeField<Base::ReadLevelAccess>(level); }
    std::uint8_t getWriteLevelAccess() const { return this->template readField<Base::WriteLevelAccess>(); }
    void setWriteLevelAccess(std::uint8_t level) { this->template writeField<Base::WriteLevelAccess>(level); }
};

} // namespace tarvo::frame::knx
