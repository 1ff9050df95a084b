/*
    JUCE's graphics module for the device: JUCE's portable sources from the
    installed package, and this backend's typefaces in place of JUCE's FreeType
    list and Linux font folders (see native/juce_linuxfb_Fonts.cpp).
*/

#ifdef JUCE_GRAPHICS_H_INCLUDED
#error "The module unit must be compiled on its own"
#endif

#define JUCE_CORE_INCLUDE_OBJC_HELPERS 1
#define JUCE_CORE_INCLUDE_COM_SMART_PTR 1
#define JUCE_CORE_INCLUDE_JNI_HELPERS 1
#define JUCE_CORE_INCLUDE_NATIVE_HEADERS 1
#define JUCE_GRAPHICS_INCLUDE_COREGRAPHICS_HELPERS 1

#include <juce_graphics/juce_graphics.h>

// What JUCE's module unit sets up on Linux before its sources.
#include <ft2build.h>
#include FT_FREETYPE_H
#undef SIZEOF
#define JUCE_USING_COREIMAGE_LOADER 0

#include "juce_graphics_portable.h"

#include "native/juce_linuxfb_Fonts.cpp"
#include <juce_graphics/native/juce_linux_IconHelpers.cpp>

#include "juce_graphics_portable_tail.h"
