/*
 * Implements the press and focus rules shared by the drop-down controls, using two flags. SetFocus
 * records whether taking the focus closed an open drop-down. OnLeftButtonDown turns that record
 * into a suppression of the next opening. OnActivate consumes the suppression on the new press it
 * was meant for, or opens the drop-down. Subclasses supply IsDroppedDown and ShowDropDown.
 */
#include "VxFramework/Controls/DropDownControl.h"

#include "VxFramework/ObjectBase/Exception.h"

namespace Vx
{
LDropDownControl::LDropDownControl(const RCPtr<LControl>& parent, const Text& name) : LControl(parent, name) {}

LDropDownControl::~LDropDownControl()
{
    mDropDownHandler = nullptr;
}

VxRESULT LDropDownControl::SetFocus(bool forward)
{
    const RCPtr<LControl> self(this);
    const VxRESULT result = LControl::SetFocus(forward);
    // Asked after the base has moved the focus; an open drop-down is closed, and the flag
    // remembers that it was.
    if (IsDroppedDown())
    {
        ShowDropDown(false);
        mClosedByFocus = true;
    }
    else
    {
        mClosedByFocus = false;
    }
    return result;
}

VxRESULT LDropDownControl::OnFocusLost()
{
    const RCPtr<LControl> self(this);
    // Closes the drop-down before the base handles the focus loss.
    ShowDropDown(false);
    return LControl::OnFocusLost();
}

VxRESULT LDropDownControl::OnLeftButtonDown(const RCPtr<LMouseButtonParam>& param)
{
    // The press order is focus, this hook, then the pressed condition: a
    // press that closed the drop-down by taking the focus opens nothing.
    if (mClosedByFocus)
        mSuppressNextOpen = true;
    return LControl::OnLeftButtonDown(param);
}

VxRESULT LDropDownControl::OnActivate(const RCPtr<LConditionsParam>& conditions)
{
    const VxRESULT result = LControl::OnActivate(conditions);
    if (conditions.IsNull())
        return result;
    // Only the edge of a new left press counts. A suppression set by the press that closed the
    // drop-down is cleared here, so it holds off just one opening.
    if ((conditions->current & kLeftPressed) != 0 && (conditions->previous & kLeftPressed) == 0)
    {
        if (!mSuppressNextOpen)
            ShowDropDown(true);
        else
            mSuppressNextOpen = false;
    }
    return result;
}

VxRESULT LDropDownControl::Initialize()
{
    const VxRESULT result = LControl::Initialize();
    mDropDownHandler = MakeHandlerTable(this);
    return result;
}

VX_NOTIFICATION_HANDLER_CHAIN(LDropDownControl, LControl, mDropDownHandler, IsCreated())
} // namespace Vx
