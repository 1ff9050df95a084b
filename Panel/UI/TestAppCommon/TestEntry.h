#pragma once

#include "Panel/Engine/TestAppCommon/TestEngine.h"
#include "Panel/UI/TestAppCommon/TestStatusMultiLookLabel.h"
#include "VxFramework/Controls/Button.h"
#include "VxFramework/Utilities/Storage/VxArray.h"

#include <cstdint>

namespace Vx
{
// What a sequence view keeps per test: the binding's two parameter indexes,
// the engine made for its test id, its status label and its optional button.
struct TestEntry
{
    std::int32_t resultParamIndex = 0;
    std::int32_t logParamIndex = 0;
    RCPtr<LTestEngine> engine;
    RCPtr<LTestStatusMultiLookLabel> statusLabel;
    RCPtr<LButton> button;
};

// A view's entries in order, with lookups.  Each copies the first matching
// entry into out and returns true, or returns false and leaves out as it
// was.  A null control finds nothing, not the first entry without a button.
template <class Entry>
class TestEntryArrayT : public Array<Entry>
{
public:
    using String = StringT<char, unsigned short>;

    // The entry whose engine's name (its test id) is the name.
    bool FindByTestName(const String& name, Entry& out) const
    {
        return FindFirst([&name](const Entry& e) { return !e.engine.IsNull() && e.engine->GetName() == name; }, out);
    }
    bool FindByButton(const RCPtr<LControl>& button, Entry& out) const
    {
        return !button.IsNull() &&
               FindFirst(
                   [&button](const Entry& e) { return static_cast<const LControl*>(e.button.Get()) == button.Get(); },
                   out);
    }
    bool FindByStatusLabel(const RCPtr<LControl>& label, Entry& out) const
    {
        return FindFirst(
            [&label](const Entry& e) { return static_cast<const LControl*>(e.statusLabel.Get()) == label.Get(); }, out);
    }
    bool FindByResultParamIndex(std::int32_t index, Entry& out) const
    {
        return FindFirst([index](const Entry& e) { return e.resultParamIndex == index; }, out);
    }
    bool FindByLogParamIndex(std::int32_t index, Entry& out) const
    {
        return FindFirst([index](const Entry& e) { return e.logParamIndex == index; }, out);
    }

private:
    template <class Match>
    bool FindFirst(Match match, Entry& out) const
    {
        for (std::uint32_t i = 0; i < this->GetCount(); ++i)
        {
            const Entry& entry = *this->GetAtConst(i);
            if (match(entry))
            {
                out = entry;
                return true;
            }
        }
        return false;
    }
};
} // namespace Vx
