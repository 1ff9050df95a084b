#pragma once

#include "VxFramework/ObjectBase/NonCopyable.h"
#include "VxFramework/ObjectBase/RefCountedObject.h"
#include "VxFramework/ObjectBase/Result.h"
#include "VxFramework/Utilities/Storage/Buffer.h"
#include "VxFramework/Utilities/Storage/Iterable.h"
#include "VxFramework/Utilities/Storage/StringT.h"

#include <cstdint>
#include <memory>

namespace Vx
{
// Writes blocks of float samples to a WAV file through JUCE's WAV format,
// unbuffered: each write is in the file when it returns.
class LWaveFileWriter : public virtual LRefCountedObject, public NonCopyable
{
public:
    using String = StringT<char, unsigned short>;

    static RCPtr<LWaveFileWriter> Create();
    ~LWaveFileWriter() override;

    // Closes first, then replaces the file at the full path: 0, or VXR_E_FAIL
    // when the path is not a full path, the file cannot be made or JUCE's WAV
    // format does not take the rate (above 0, within 32 bits), the channel
    // count (1 to 255) or the bits per sample (8, 16, 24, 32).  Only a plain
    // file at the path is replaced: a link there (which is never followed),
    // a folder or a device is left alone and the open fails.
    VxRESULT Open(const String& path, std::int32_t channelCount, std::int32_t bitsPerSample, double sampleRateHz);
    // The channels' samples from startSample on, for sampleCount samples: 0,
    // or VXR_E_FAIL without an open file, for a null channel list, a negative
    // start or count, or when the writer fails (the samples then are not in
    // the file, nor counted in its header, and every later write fails too;
    // the data written before stays a valid file).  Channels beyond the file's
    // are ignored; the file's channels beyond those given, or given as null,
    // are written silent.
    VxRESULT Write(const float* const* channels, std::int32_t channelCount, std::int32_t startSample,
                   std::int32_t sampleCount);
    // Write with the data of each buffer of the list; VXR_E_FAIL also when a
    // buffer is missing or does not hold the samples asked for.
    VxRESULT WriteBuffers(const IArray<RCPtr<LIBuffer>>& buffers, std::int32_t startSample, std::int32_t sampleCount);
    // Completes the file: 0, or VXR_E_FAIL when a write, the header, the
    // flush or the close of the file failed, so that the file does not hold
    // everything that was written.  0 with nothing open.
    VxRESULT Close();

private:
    LWaveFileWriter();

    struct Record;
    std::unique_ptr<Record> mRecord;
};
} // namespace Vx
