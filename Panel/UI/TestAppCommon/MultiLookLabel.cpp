/*
 * Implements the multi-look label, whose only logic of its own is the look-index check.
 */
#include "Panel/UI/TestAppCommon/MultiLookLabel.h"

namespace Vx
{
LMultiLookLabel::LMultiLookLabel(const RCPtr<LControl>& parent, const Text& name) : LLabel(parent, name) {}

LMultiLookLabel::~LMultiLookLabel() = default;

bool LMultiLookLabel::IsValidLookIndex(std::int32_t index)
{
    return index <= 4;
}
} // namespace Vx
