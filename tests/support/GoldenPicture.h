#pragma once

// A picture compared with its reference PNG file, each channel within a
// tolerance.  With VX_UPDATE_GOLDEN set in the environment the picture is
// written as the reference instead (and the comparison passes); a mismatch
// leaves the drawn picture as <name>-actual.png in the working directory.

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace VxTest
{
inline void ExpectMatchesGoldenIn(const std::string& directory, const juce::Image& image, const std::string& name,
                                  int tolerance)
{
    const juce::File golden = juce::File(directory).getChildFile(juce::String(name) + ".png");
    const auto write = [&image](const juce::File& file) {
        file.deleteFile();
        juce::FileOutputStream stream(file);
        juce::PNGImageFormat().writeImageToStream(image, stream);
    };
    if (std::getenv("VX_UPDATE_GOLDEN") != nullptr)
    {
        write(golden);
        return;
    }
    const juce::Image expected = juce::ImageFileFormat::loadFrom(golden);
    ASSERT_TRUE(expected.isValid()) << golden.getFullPathName();
    ASSERT_EQ(expected.getWidth(), image.getWidth());
    ASSERT_EQ(expected.getHeight(), image.getHeight());
    int mismatches = 0;
    std::string first;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const juce::Colour a = image.getPixelAt(x, y);
            const juce::Colour b = expected.getPixelAt(x, y);
            const int channels[4][2] = {{a.getAlpha(), b.getAlpha()},
                                        {a.getRed(), b.getRed()},
                                        {a.getGreen(), b.getGreen()},
                                        {a.getBlue(), b.getBlue()}};
            for (const auto& channel : channels)
            {
                if (std::abs(channel[0] - channel[1]) > tolerance)
                {
                    if (mismatches == 0)
                        first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
                    ++mismatches;
                    break;
                }
            }
        }
    }
    if (mismatches != 0)
        write(juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(name) + "-actual.png"));
    EXPECT_EQ(mismatches, 0) << "first at " << first << ", picture " << name;
}
} // namespace VxTest
