#include "VxFramework/Controls/FileDropper.h"

#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/ObjectBase/Exception.h"

namespace Vx
{
LFileDropper::LFileDropper(const RCPtr<LControl>& parent, const Text& name) : LControl(parent, name) {}

LFileDropper::~LFileDropper() = default;

VxRESULT LFileDropper::OnCreated()
{
    const VxRESULT result = LControl::OnCreated();
    if (result < 0)
    {
        VX_ASSERT_FALSE();
        return result;
    }
    SetNotFocusable(true);
    SetVisible(true);
    return VXR_OK;
}

VxRESULT LFileDropper::OnActivate(const RCPtr<LConditionsParam>& conditions)
{
    if (conditions.IsNull())
        return VXR_OK;
    // The press's own capture then starts the drag without waiting for a
    // move, so the dropper follows the pointer from the press on.
    if ((conditions->previous & kLeftPressed) == 0 && (conditions->current & kLeftPressed) != 0)
    {
        SetDragMode(1, 0x3);
        SetDragThreshold(0);
    }
    return VXR_OK;
}

VxRESULT LFileDropper::OnDragEnd()
{
    const RCPtr<LControl> self(this);
    const VxRESULT result = LControl::OnDragEnd();
    if (!m_parent.IsNull())
    {
        const RCPtr<LControl> parent = m_parent;
        parent->RemoveChildDeferred(self);
    }
    return result;
}
} // namespace Vx
