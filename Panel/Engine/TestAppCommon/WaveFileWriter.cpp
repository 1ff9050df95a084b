#include "Panel/Engine/TestAppCommon/WaveFileWriter.h"

#include "JuceBackend/ValidFile.h"
#include "JuceBackend/ValidUtf8.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Vx
{
namespace
{
// JUCE's conversion of float samples handles fewer than 256 channels.
constexpr std::int32_t kMaxChannels = 255;

// The file's stream, unbuffered: what the WAV writer counts as written is in
// the file when the write returns, so the header it writes last never claims
// more than the file holds.  A write that fails leaves the file's end where
// it was and is remembered in failed, as is a failure to flush or close.
class DescriptorStream final : public juce::OutputStream
{
public:
    DescriptorStream(int descriptor, bool& failed) : mDescriptor(descriptor), mFailed(failed) {}

    ~DescriptorStream() override
    {
        // What the system still holds of the file must reach the medium too.
        flush();
        if (::close(mDescriptor) != 0)
            mFailed = true;
    }

    DescriptorStream(const DescriptorStream&) = delete;
    DescriptorStream& operator=(const DescriptorStream&) = delete;

    void flush() override
    {
        if (::fsync(mDescriptor) != 0)
            mFailed = true;
    }

    bool setPosition(juce::int64 position) override
    {
        if (position < 0 || position > std::numeric_limits<off_t>::max() ||
            ::lseek(mDescriptor, static_cast<off_t>(position), SEEK_SET) < 0)
            return false;
        mPosition = position;
        return true;
    }

    juce::int64 getPosition() override { return mPosition; }

    bool write(const void* data, std::size_t size) override
    {
        const auto* const bytes = static_cast<const char*>(data);
        std::size_t done = 0;
        while (done < size)
        {
            const ssize_t count = ::write(mDescriptor, bytes + done, size - done);
            if (count > 0)
                done += static_cast<std::size_t>(count);
            else if (count < 0 && errno == EINTR)
                continue;
            else
                break;
        }
        if (done == size)
        {
            mPosition += static_cast<juce::int64>(size);
            mEnd = std::max(mEnd, mPosition);
            return true;
        }
        mFailed = true;
        // Nothing of a write at the end stays; a write within the file goes
        // back to where it began.
        if (mPosition == mEnd && ::ftruncate(mDescriptor, static_cast<off_t>(mPosition)) != 0)
            mEnd += static_cast<juce::int64>(done);
        ::lseek(mDescriptor, static_cast<off_t>(mPosition), SEEK_SET);
        return false;
    }

private:
    int mDescriptor;
    bool& mFailed;
    juce::int64 mPosition = 0;
    juce::int64 mEnd = 0;
};
} // namespace

struct LWaveFileWriter::Record
{
    juce::WavAudioFormat format;
    juce::File file;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    // A write, flush or close of the open file failed.
    bool failed = false;
};

RCPtr<LWaveFileWriter> LWaveFileWriter::Create()
{
    return RCPtr<LWaveFileWriter>(new (std::nothrow) LWaveFileWriter());
}

LWaveFileWriter::LWaveFileWriter() : mRecord(std::make_unique<Record>()) {}

LWaveFileWriter::~LWaveFileWriter()
{
    Close();
}

VxRESULT LWaveFileWriter::Open(const String& path, std::int32_t channelCount, std::int32_t bitsPerSample,
                               double sampleRateHz)
{
    Close();
    const juce::String fullPath = ToJuceString(path.GetCString());
    // JUCE takes a relative path for an error of the caller's.
    if (!juce::File::isAbsolutePath(fullPath))
        return VXR_E_FAIL;
    // The header keeps the rate as a 32-bit integer.
    if (!(sampleRateHz > 0.0 && sampleRateHz <= 4294967295.0) || channelCount <= 0 || channelCount > kMaxChannels)
        return VXR_E_FAIL;
    // Refused before the old file goes.
    if (!mRecord->format.getPossibleBitDepths().contains(bitsPerSample))
        return VXR_E_FAIL;
    const auto refuse = [this] {
        mRecord->file = juce::File();
        return VXR_E_FAIL;
    };
    // "~/..." in the home folder as JUCE would put it, but with the home folder's name made valid.
    mRecord->file = FileAtPath(path.GetCString());
    const std::string target = mRecord->file.getFullPathName().toStdString();
    // An old file goes; a link there is not followed, nor is anything else
    // that is no plain file touched.
    struct stat status;
    if (::lstat(target.c_str(), &status) == 0 && (!S_ISREG(status.st_mode) || ::unlink(target.c_str()) != 0))
        return refuse();

    // Made anew, never through a link that turned up since.
    const int descriptor = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                  S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    if (descriptor < 0)
        return refuse();
    mRecord->failed = false;
    auto stream = std::make_unique<DescriptorStream>(descriptor, mRecord->failed);
    juce::AudioFormatWriter* writer = mRecord->format.createWriterFor(
        stream.get(), sampleRateHz, static_cast<unsigned int>(channelCount), bitsPerSample, juce::StringPairArray(), 0);
    if (writer != nullptr)
    {
        // The writer owns the stream from here on.
        stream.release();
        mRecord->writer.reset(writer);
        // The header is written as the writer is made.
        if (!mRecord->failed)
            return VXR_OK;
        mRecord->writer.reset();
    }
    stream.reset();
    ::unlink(target.c_str());
    return refuse();
}

VxRESULT LWaveFileWriter::Write(const float* const* channels, std::int32_t channelCount, std::int32_t startSample,
                                std::int32_t sampleCount)
{
    juce::AudioFormatWriter* const writer = mRecord->writer.get();
    if (writer == nullptr || channels == nullptr || channelCount < 0 || startSample < 0 || sampleCount < 0)
        return VXR_E_FAIL;
    // JUCE's writer reads one pointer for each of the file's channels.
    const int fileChannels = writer->getNumChannels();
    std::vector<const float*> sources(static_cast<std::size_t>(fileChannels), nullptr);
    std::vector<float> silence;
    for (int i = 0; i < fileChannels; ++i)
    {
        const float* const source = i < channelCount ? channels[i] : nullptr;
        if (source != nullptr)
        {
            sources[static_cast<std::size_t>(i)] = source + startSample;
            continue;
        }
        silence.resize(static_cast<std::size_t>(sampleCount));
        sources[static_cast<std::size_t>(i)] = silence.data();
    }
    return writer->writeFromFloatArrays(sources.data(), fileChannels, sampleCount) ? VXR_OK : VXR_E_FAIL;
}

VxRESULT LWaveFileWriter::WriteBuffers(const IArray<RCPtr<LIBuffer>>& buffers, std::int32_t startSample,
                                       std::int32_t sampleCount)
{
    if (startSample < 0 || sampleCount < 0)
        return VXR_E_FAIL;
    std::vector<const float*> channels;
    for (std::uint32_t i = 0; i < buffers.GetCount(); ++i)
    {
        const RCPtr<LIBuffer>& buffer = *buffers.GetAtConst(i);
        if (buffer == nullptr || static_cast<std::uint64_t>(startSample) + static_cast<std::uint64_t>(sampleCount) >
                                     buffer->GetSize() / sizeof(float))
            return VXR_E_FAIL;
        channels.push_back(static_cast<const float*>(buffer->GetData()));
    }
    if (channels.empty())
        channels.push_back(nullptr);
    return Write(channels.data(), static_cast<std::int32_t>(buffers.GetCount()), startSample, sampleCount);
}

VxRESULT LWaveFileWriter::Close()
{
    if (mRecord->writer == nullptr)
        return VXR_OK;
    // Deleting the writer completes the header and closes the file.
    mRecord->writer.reset();
    mRecord->file = juce::File();
    return mRecord->failed ? VXR_E_FAIL : VXR_OK;
}
} // namespace Vx
