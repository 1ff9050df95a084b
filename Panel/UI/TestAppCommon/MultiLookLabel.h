#pragma once

#include "VxFramework/Controls/Label.h"

#include <cstdint>

namespace Vx
{
// A label whose skin gives it several looks, one shown at a time; its owner
// picks the look by index (LControl::SetLook).  Pictures such as arrows and
// finger markers are plain multi-look labels.
class LMultiLookLabel : public LLabel
{
public:
    LMultiLookLabel(const RCPtr<LControl>& parent, const Text& name);
    ~LMultiLookLabel() override;

    // True up to 4, negative indexes included (a signed comparison).
    virtual bool IsValidLookIndex(std::int32_t index);
};
} // namespace Vx
