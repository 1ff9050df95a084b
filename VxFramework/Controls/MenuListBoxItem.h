#pragma once

#include "VxFramework/Controls/CheckedListBoxItem.h"
#include "VxFramework/Controls/Label.h"

namespace Vx
{
// A row of a pop-up menu: a checked row whose check box shows the item's
// check mark and whose label part "hotKeyLabel" shows the item's hot key.
// Created for "Framework.MenuItem".
class LMenuListBoxItem : public LCheckedListBoxItem
{
public:
    static constexpr const char* kHotKeyLabelPart = "hotKeyLabel";

    LMenuListBoxItem(const RCPtr<LControl>& parent, const Text& name);
    ~LMenuListBoxItem() override;

    // The checked row's; a missing "hotKeyLabel" is reported.
    VxRESULT Initialize() override;
    // The base's, and 1 whatever it reported: a menu row's check box follows
    // the item, not the row.
    VxRESULT SetLookWithCheckBox(std::int32_t index, bool exclusive) override;

    // Null without the part.
    RCPtr<LLabel> GetHotKeyLabel() const;
};
} // namespace Vx
