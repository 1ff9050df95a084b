#pragma once

// The names of parts that more than one control, or a control and the
// application, look for among a control's children.  The skins give the parts
// these names, so the texts are the protocol.

namespace Vx::PartName
{
// The bar of a progress bar or a level meter that shows the value.
inline constexpr char kActiveOverlay[] = "activeOverlay";
} // namespace Vx::PartName
