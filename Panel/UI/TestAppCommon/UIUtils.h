#pragma once

#include "VxFramework/ControlBase/Control.h"
#include "VxFramework/Utilities/Storage/ArrayUtils.h"

namespace Vx
{
// Control paths: a control named by the names that lead to it from a
// starting control, each name looked up among the direct children of the
// control reached so far (LControl::FindChild).  A path is a list of names,
// or one text with the names separated by "/".
namespace UIUtils
{
using Text = StringT<char, unsigned short>;
using Path = StringArrayT<char, unsigned short>;

// The names in order, null and empty ones left out.  The first is required:
// an empty or null one is an assertion (and left out).
Path MakeControlPath(const char* name1, const char* name2 = nullptr, const char* name3 = nullptr,
                     const char* name4 = nullptr, const char* name5 = nullptr);
// The control the path names below the start; null for an empty path, a null
// start, or as soon as a name is missing.
RCPtr<LControl> FindControlByPath(const RCPtr<LControl>& start, const Path& path);
// The names joined by "/", null ones skipped.  A null first name is an
// assertion; the text then starts with "/" when a later name follows.
Text MakeControlPathString(const char* name1, const char* name2 = nullptr, const char* name3 = nullptr,
                           const char* name4 = nullptr, const char* name5 = nullptr);
// The control the "/"-separated text names below the start: null for an
// empty text or when a named child is missing; an empty segment (a leading,
// trailing or doubled "/") ends the walk at the control reached so far.
RCPtr<LControl> FindControlByPathString(const RCPtr<LControl>& start, const Text& path);
} // namespace UIUtils
} // namespace Vx
