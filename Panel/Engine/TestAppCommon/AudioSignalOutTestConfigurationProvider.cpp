/*
 * Serves the audio output test's fixed configurations: one device pattern opened at two rates.
 * They are kept in a function-local table built on first use, and GetConfiguration checks the
 * index against the count before copying an entry out.
 */
#include "Panel/Engine/TestAppCommon/AudioSignalOutTestConfigurationProvider.h"

#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/ObjectBase/NoDestructor.h"

#include <array>
#include <cstddef>

namespace Vx
{
namespace
{
// The card's direct hardware device, as ALSA describes it.
constexpr const char* kDevicePattern = "RN12.*Direct hardware device without any conversions";

const AudioSignalOutTestConfiguration& Configuration(std::int32_t index)
{
    // NoDestructor keeps the table from being destroyed at exit; its element count must stay equal
    // to what GetConfigurationCount returns.
    static const NoDestructor<std::array<AudioSignalOutTestConfiguration, 2>> configurations{
        std::array<AudioSignalOutTestConfiguration, 2>{{
            {{StringT<char, unsigned short>(kDevicePattern), LAudioDevice::kAudioTypeALSA}, 44100.0f},
            {{StringT<char, unsigned short>(kDevicePattern), LAudioDevice::kAudioTypeALSA}, 96000.0f},
        }}};
    return (*configurations)[static_cast<std::size_t>(index)];
}
} // namespace

namespace AudioSignalOutTestConfigurationProvider
{
std::int32_t GetConfigurationCount()
{
    return 2;
}

bool GetConfiguration(std::int32_t index, AudioSignalOutTestConfiguration& configuration)
{
    // Index 0 gives the 44100 Hz entry and 1 the 96000 Hz entry; -1 or 2 asserts and fails.
    if (index < 0 || index >= GetConfigurationCount())
    {
        VX_ASSERT_FALSE();
        return false;
    }
    configuration = Configuration(index);
    return true;
}
} // namespace AudioSignalOutTestConfigurationProvider
} // namespace Vx
