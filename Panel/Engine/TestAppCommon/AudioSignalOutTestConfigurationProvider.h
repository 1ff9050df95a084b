#pragma once

#include "VxFramework/MidiAndAudio/Audio/AudioDevice.h"

#include <cstdint>

namespace Vx
{
// One way the audio output test plays: the device, found by a regular
// expression over the device names, and the rate it is opened at.
struct AudioSignalOutTestConfiguration
{
    LAudioDevice::AudioDeviceID mDevicePattern;
    float mSampleRate = 0.0f;
};

// The device's fixed configurations: its sound card at 44100 and at 96000 Hz.
namespace AudioSignalOutTestConfigurationProvider
{
std::int32_t GetConfigurationCount();
// Copies configuration index into configuration and returns true; any other
// index is asserted and gives false with configuration untouched.
bool GetConfiguration(std::int32_t index, AudioSignalOutTestConfiguration& configuration);
} // namespace AudioSignalOutTestConfigurationProvider
} // namespace Vx
