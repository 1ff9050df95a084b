#pragma once

#include "VxFramework/ControlBase/Control.h"
#include "VxFramework/ObjectBase/Result.h"
#include "VxFramework/Utilities/Storage/StringT.h"

namespace Vx
{
// A token the pointer carries to a drop target: the first press drags it at
// once (it follows the pointer on both axes, drop targets answering through
// the control base's drag protocol), and once the drag ends it is removed
// from its parent at the next idle pass, wherever it was dropped.  It is
// visible from its creation and never takes the keyboard focus.  Created for
// "Framework.FileDropper".
class LFileDropper : public LControl
{
public:
    LFileDropper(const RCPtr<LControl>& parent, const Text& name);
    ~LFileDropper() override;

    // The base's drop or leave, then the removal.
    VxRESULT OnDragEnd() override;
    // A new left press drags the dropper itself, from the first pixel.
    VxRESULT OnActivate(const RCPtr<LConditionsParam>& conditions) override;
    // Not focusable and visible; 0.
    VxRESULT OnCreated() override;

protected:
    // What the dropper carries; nothing in the framework sets or reads it
    // yet, and no control accepts a drop.
    StringT<char, unsigned short> mDropText;
};
} // namespace Vx
