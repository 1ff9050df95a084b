/*
 * Builds control paths and resolves them, either as a list of names or as one "/"-joined text.
 * Both finders walk down from the start control one FindChild call at a time and stop at the first
 * miss.
 */
#include "Panel/UI/TestAppCommon/UIUtils.h"

#include "VxFramework/ObjectBase/Exception.h"

namespace Vx::UIUtils
{
Path MakeControlPath(const char* name1, const char* name2, const char* name3, const char* name4, const char* name5)
{
    Path path;
    bool first = true;
    // Only the first slot is required: first is cleared after the first pass, so later null or
    // empty names are simply skipped.
    for (const char* name : {name1, name2, name3, name4, name5})
    {
        const bool present = name != nullptr && name[0] != 0;
        if (first && !present)
            VX_ASSERT_FALSE();
        first = false;
        if (present)
            path.Add(Text(name));
    }
    return path;
}

RCPtr<LControl> FindControlByPath(const RCPtr<LControl>& start, const Path& path)
{
    if (path.IsEmpty())
        return nullptr;
    RCPtr<LControl> current = start;
    // A null result ends the loop and is returned as the miss; a null start returns null without
    // any lookup.
    for (std::uint32_t i = 0; i < path.GetCount() && !current.IsNull(); ++i)
        current = current->FindChild(*path.GetAtConst(i));
    return current;
}

Text MakeControlPathString(const char* name1, const char* name2, const char* name3, const char* name4,
                           const char* name5)
{
    if (name1 == nullptr)
        VX_ASSERT_FALSE();
    Text text(name1 != nullptr ? name1 : "");
    // Null names after the first add no separator, so ("a", nullptr, "b") gives "a/b".
    for (const char* name : {name2, name3, name4, name5})
    {
        if (name == nullptr)
            continue;
        text += Text("/");
        text += Text(name);
    }
    return text;
}

RCPtr<LControl> FindControlByPathString(const RCPtr<LControl>& start, const Text& path)
{
    if (path.IsEmpty())
        return nullptr;
    const std::int32_t length = path.GetLength();
    RCPtr<LControl> current = start;
    std::int32_t position = 0;
    while (!current.IsNull() && position < length)
    {
        // Each pass takes the text from position up to the next "/" or the end. For "a/b", "a"
        // spans 0..1, then "b" spans 2..3, leaving position at 4.
        std::int32_t end = path.Find('/', position);
        if (end < 0)
            end = length;
        if (end == position)
            break; // an empty segment
        current = current->FindChild(Text(path.GetCString() + position, end - position));
        position = end + 1;
    }
    return current;
}
} // namespace Vx::UIUtils
