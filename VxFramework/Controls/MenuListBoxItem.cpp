/*
 * A checked list box item for menus that also requires a hot-key label part, which is looked up by
 * name when asked for.
 */
#include "VxFramework/Controls/MenuListBoxItem.h"

#include "VxFramework/ControlBase/ControlSupport.h"
#include "VxFramework/ObjectBase/Exception.h"

namespace Vx
{
LMenuListBoxItem::LMenuListBoxItem(const RCPtr<LControl>& parent, const Text& name) : LCheckedListBoxItem(parent, name)
{
}

LMenuListBoxItem::~LMenuListBoxItem() = default;

VxRESULT LMenuListBoxItem::Initialize()
{
    const VxRESULT result = LCheckedListBoxItem::Initialize();
    // The required part is checked after base initialization, and its outcome does not change the
    // result returned.
    FindRequiredPart<LLabel>(*this, kHotKeyLabelPart);
    return result;
}

VxRESULT LMenuListBoxItem::SetLookWithCheckBox(std::int32_t index, bool exclusive)
{
    LCheckedListBoxItem::SetLookWithCheckBox(index, exclusive);
    // The base call's result is discarded, and 1 is returned.
    return 1;
}

RCPtr<LLabel> LMenuListBoxItem::GetHotKeyLabel() const
{
    return FindPart<LLabel>(*this, kHotKeyLabelPart);
}
} // namespace Vx
