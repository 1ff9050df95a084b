#pragma once

// Variants built in one expression, for tables of cases: a text and an array.
// V is Vx::Variant or a class built on it (Vx::VariantEx).

#include "VxFramework/Utilities/Storage/Variant.h"

#include <cstdint>
#include <vector>

namespace VxTest
{
template <class V = Vx::Variant>
V Text(const char* text)
{
    V value;
    value.SetString(text);
    return value;
}

// The elements in order.
template <class V = Vx::Variant>
V MakeArray(const std::vector<Vx::Variant>& elements)
{
    V array;
    array.SetArray(elements.data(), static_cast<std::uint32_t>(elements.size()));
    return array;
}
} // namespace VxTest
