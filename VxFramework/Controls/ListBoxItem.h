#pragma once

#include "VxFramework/ControlBase/Control.h"
#include "VxFramework/ObjectBase/Result.h"

#include <cstdint>

namespace Vx
{
// A row of a list box.  The row owns no item: its list box writes the text,
// selection value, emphasis, enabled state and separator flag of whichever
// item the row shows at the moment, and the row turns these and its pointer
// conditions into one of fourteen looks.  Created for "Framework.ListBoxItem"
// and "Framework.OverlayButton".
class LListBoxItem : public LControl
{
public:
    // One item of a list box, held by value in the list's records.
    struct ListItemState
    {
        // The item's text is the data's text form; null data has none.
        RCPtr<LRefCountedObject> data;
        // Selected from 0.5 on; the selection writes exactly 0 or 1.
        double value = 0.0;
        bool emphasized = false;
        bool separator = false;
        bool hidden = false;
    };

    // Looks: normal, hover, pressed for an item that is neither selected nor
    // emphasized, then emphasized, then selected, then selected and
    // emphasized; 6 disabled, 13 separator (or disabled and selected).
    static constexpr std::int32_t kDisabledLook = 6;
    static constexpr std::int32_t kSeparatorLook = 13;

    LListBoxItem(const RCPtr<LControl>& parent, const Text& name);
    ~LListBoxItem() override;

    // In drop-down mode the press hands the capture to the list box, at the
    // press point moved into its coordinates.
    VxRESULT BeginCapture(std::int32_t button, const PointT<int>& point) override;
    VxRESULT OnValueChanged() override;
    VxRESULT OnActivate(const RCPtr<LConditionsParam>& conditions) override;
    // Rows never take the focus: keys go to the list box.
    VxRESULT OnCreated() override;
    // The row's text when its look cuts it off, else the tool-tip text.
    Text GetToolTipText(std::int32_t argument) override;
    // A finger dragged over a row of a list box scrolls the list (the rows
    // stay where they are; the list shows other items in them).
    VxRESULT OnDragMove(const RCPtr<LPointWithModifiersParam>& param) override;

    // The look for the current state.
    virtual std::int32_t GetLookIndex();

    // Stored even without a parent (after an assertion).
    void SetForwardCapture(bool forward);
    bool IsForwardCapture() const noexcept { return mForwardCapture; }
    // A separator shows look 13 and no text.
    void SetSeparator(bool separator);
    bool IsSeparator() const noexcept { return mSeparator; }
    // Written by the list box; the look follows.
    void SetEmphasized(bool emphasized);
    bool IsEmphasized() const noexcept { return mEmphasized; }
    // Shows the look of GetLookIndex and invalidates the row.
    void UpdateLook();
    // The row shows its list's tool tip (when its own text is empty).
    void SetUseParentToolTip(bool use) noexcept { m_useParentToolTip = use ? 1 : 0; }
    // The Abs term of the Y position; the placement's result.
    VxRESULT SetVerticalOffset(std::int32_t pixels);

private:
    bool mEmphasized = false;
    bool mForwardCapture = false;
    bool mSeparator = false;
    // The press in the row's own frame, and where the last drag step left
    // the finger relative to it.
    double mPressY = 0.0;
    double mDragScrolled = 0.0;
    // Across, the same in the list's view: rows are not docked on X, so
    // their own frame moves with a sideways scroll.
    double mPressX = 0.0;
    double mDragScrolledX = 0.0;
};
} // namespace Vx
