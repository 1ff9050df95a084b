// Reads arbitrary text as the skin file of a resource folder and makes its
// controls in a real root window: the stock controls read their create
// parameters (menus, context menus, list items, buttons, knobs, sliders,
// combo boxes), and painting builds every visual part the looks name, cut
// from the folder's image files (small ones of each format, and files of
// huge pictures in a few bytes).  Each input must come out within the
// process's memory: one allocation above the limit set here, as a part
// beyond any screen or a menu multiplied without end would make, is a
// finding; so is a menu holding more than the most items.

#include "tests/VxFramework/Controls/MenusSupport.h"
#include "tests/fuzz/QuietArguments.h"
#include "tests/support/ImageFiles.h"

#include "VxFramework/Controls/MenuDescriptor.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
// The folder the skin is read from: the fixture's string tables and images,
// and the image files below.
std::string gFolder;

void WriteFile(const juce::File& file, const std::string& bytes)
{
    if (!file.replaceWithData(bytes.data(), bytes.size()))
        std::abort();
}

void WriteImage(const juce::File& file, juce::ImageFileFormat& format, int width, int height)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    image.clear(image.getBounds(), juce::Colours::orange);
    file.deleteFile();
    juce::FileOutputStream stream(file);
    if (!stream.openedOk() || !format.writeImageToStream(image, stream))
        std::abort();
}

void MakeFolder()
{
    const juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                  .getChildFile("vx-fuzz-skin-" + juce::String(getpid()));
    const juce::File fixture(VX_CONTROLS_FIXTURE_DIR "/skin");
    if (!folder.createDirectory() || !fixture.getChildFile("images").copyDirectoryTo(folder.getChildFile("images")))
        std::abort();
    for (const char* name : {"StringTables.xml", "FrameworkStrings.xml"})
    {
        if (!fixture.getChildFile(name).copyFileTo(folder.getChildFile(name)))
            std::abort();
    }
    const juce::File images = folder.getChildFile("images");
    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    WriteImage(images.getChildFile("small.png"), png, 24, 16);
    WriteImage(images.getChildFile("photo.jpg"), jpeg, 24, 16);
    // A 1 x 1 picture, and pictures that would take hundreds of megabytes
    // and more decoded.
    WriteFile(images.getChildFile("dot.gif"),
              std::string("GIF89a\1\0\1\0\x80\0\0\0\0\0\xFF\xFF\xFF,\0\0\0\0\1\0\1\0\0\2\2D\1\0;", 35));
    WriteFile(images.getChildFile("huge.png"), VxTest::BlackPng(12000, 12000));
    WriteFile(images.getChildFile("wide.png"), VxTest::BlackPng(8192, 1024));
    WriteFile(images.getChildFile("huge.gif"), VxTest::GifHeader(60000, 50000) + std::string(64, '\0'));
    WriteFile(images.getChildFile("huge.jpg"), VxTest::JpegHeader(60000, 60000) + std::string(64, '\0'));
    gFolder = folder.getFullPathName().toStdString();
    // Gone when the run ends normally.
    std::atexit([] { juce::File(gFolder).deleteRecursively(); });
}

void Check(bool condition, const char* what)
{
    if (!condition)
        VxFuzz::Fail("unsound skin controls: %s", what);
}

std::uint32_t CountItems(const Vx::LMenuDescriptor& menu, int depth)
{
    Check(depth <= 17, "menu nested too deeply");
    std::uint32_t count = menu.GetItemCount();
    for (std::uint32_t i = 0; i < menu.GetItemCount(); ++i)
        count += CountItems(*menu.GetItem(i), depth + 1);
    return count;
}

// Every control's context menus, and the menus of popup menus.
void CheckMenus(const Vx::RCPtr<Vx::LControl>& control, int depth)
{
    if (control.IsNull() || depth > 300)
        return;
    Vx::RCPtrArray<Vx::LMenuDescriptor> menus;
    control->GetContextMenuDescriptors(menus);
    for (std::uint32_t i = 0; i < menus.GetCount(); ++i)
        Check(CountItems(*menus[i], 0) <= Vx::LMenuDescriptor::kMaxMenuItems, "context menu beyond the most items");
    if (const auto* popup = dynamic_cast<const Vx::LPopupMenu*>(control.Get()))
    {
        if (!popup->GetMenu().IsNull())
            Check(CountItems(*popup->GetMenu(), 0) <= Vx::LMenuDescriptor::kMaxMenuItems, "menu beyond the most items");
    }
    const Vx::LControl::ChildControlList& children = control->GetChildren();
    for (std::uint32_t i = 0; i < children.GetCount(); ++i)
        CheckMenus(children.GetAt(i, Vx::LControl::ChildControlList::kInsertionOrder), depth + 1);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    MakeFolder();
    // The harness reports a skin it cannot read on standard output, refused
    // input writes assertion lines on standard error; a single allocation
    // beyond 200 MB is the finding this target looks for (the largest part
    // is 16 MB, one skin's parts 64 MB).
    return VxFuzz::AddArguments(argc, argv, {"-close_fd_mask=3", "-malloc_limit_mb=200"});
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    WriteFile(juce::File(gFolder).getChildFile("Skins.xml"), std::string(reinterpret_cast<const char*>(data), size));
    VxTest::HarnessSetup setup;
    setup.resources = gFolder;
    setup.windowSize = {320, 200};
    VxTest::ControlHarness h(setup);
    const Vx::RCPtrArray<Vx::LControlDescriptor>& tops = h.skin->GetChildren();
    // A few top-level controls are enough to reach every kind: each is made
    // and painted in the window.
    for (std::uint32_t i = 0; i < tops.GetCount() && i < 6; ++i)
    {
        const Vx::RCPtr<Vx::LControl> top = h.CreateTop(tops[i]->GetName().GetCString());
        if (top.IsNull())
            continue;
        h.Picture();
        CheckMenus(top, 0);
    }
    return 0;
}
