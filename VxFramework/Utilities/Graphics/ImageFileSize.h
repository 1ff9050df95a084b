#pragma once

#include "VxFramework/Utilities/Graphics/CTTypes.h"

#include <cstdint>

namespace juce
{
class InputStream;
} // namespace juce

namespace Vx
{
// The size in pixels of the picture a file holds, read from its header before
// anything is decoded, so that a small file cannot make the loader allocate
// a picture of any size it names.  The formats are the image loader's, in the
// order it tries them: PNG (the IHDR chunk), JPEG (the first frame header, as
// the decoder's own search for markers finds it) and GIF (the first image
// descriptor, which is the picture the loader makes).  False when the header
// cannot be read, names no picture or a side of 0: the loader would give no
// picture or one nobody can use.  Reads from the stream's position on.
bool ReadImageFileSize(juce::InputStream& in, PointT<std::int32_t>& size);
} // namespace Vx
