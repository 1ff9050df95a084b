/*
 * Runs a shell command and feeds its output to handlers as it arrives. Execute claims the object
 * through mRunning, opens the command with popen and makes the pipe non-blocking. ReadOutput then
 * takes chunks of at most one line with fgets and waits up to 20 ms whenever nothing is ready.
 * Each chunk goes to OnOutputLine, which keeps a bounded output text and hands the chunk to the
 * sink. StreamTokenizer cuts those chunks into tokens at delimiter characters.
 * LGenericExternalCommand is its own sink and tokenizer sink, forwarding raw chunks to a listener
 * and tokens to its subclasses.
 */
#include "Panel/Engine/VB05Common/ExternalCommand.h"

#include "VxFramework/Utilities/DebugTracer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <utility>

namespace Vx
{
namespace
{
// Chunks are at most one line of at most 127 characters.
constexpr int kChunkBufferSize = 128;
// How long a run waits for more output before it looks again.
constexpr std::uint32_t kOutputWaitMilliseconds = 20;
// The output text may grow this far past its bound before its oldest lines
// go, so that they go in a few large cuts rather than one per chunk.
constexpr std::int32_t kOutputTrimSlack = 64 * 1024;

// Where the last lines of the text that fit in kMaxOutputLength characters
// begin: the first line start within that many from the end; -1 for none.
std::int32_t FirstKeptLine(const ExternalCommand::String& text)
{
    const std::int32_t length = text.GetLength();
    if (length <= ExternalCommand::kMaxOutputLength)
        return 0;
    // With kMaxOutputLength 1048576 and a text of 1048586 characters, cut is 10: if character 9 is
    // a line end, the kept text starts at 10; otherwise at the line after the next line end, say
    // at 26 for one at 25.
    const std::int32_t cut = length - ExternalCommand::kMaxOutputLength;
    if (text.GetCString()[cut - 1] == '\n')
        return cut;
    const std::int32_t lineEnd = text.Find('\n', cut);
    return lineEnd < 0 ? -1 : lineEnd + 1;
}

// Waits until the stream has something to read (output or its end), a wake
// comes, or the wait's time is up.  A short command's output comes long
// before the time is up: it is read then, not a whole wait later.
void WaitForOutput(int fd, Event& wake)
{
    // Twenty polls of one millisecond each, with the wake checked between them without blocking,
    // so ready output is read within about a millisecond.
    for (std::uint32_t waited = 0; waited < kOutputWaitMilliseconds; ++waited)
    {
        pollfd ready{fd, POLLIN, 0};
        // poll returns nonzero both for a ready stream and for a failure; either ends the wait,
        // and the next fgets reports any failure.
        if (::poll(&ready, 1, 1) != 0 || wake.Wait(0) != Event::WAIT_TIMEOUT)
            return;
    }
}
} // namespace

ExternalCommand::ExternalCommand(const String& command, bool logOutput) : mCommand(command), mLogOutput(logOutput) {}

ExternalCommand::~ExternalCommand()
{
    Wake();
}

bool ExternalCommand::Execute()
{
    bool idle = false;
    // The exchange both tests and claims the object, so of two concurrent calls only one runs and
    // the other changes nothing.
    if (!mRunning.compare_exchange_strong(idle, true))
    {
        DebugTracer::Get().Trace(-1, "Command execution is still in progress: %s", mCommand.GetCString());
        return false;
    }
    // A wake left over from before must not cut the first wait of this run short; the exit status
    // reads -1 until the stream is closed.
    mCompletion.Reset();
    mWake.Reset();
    mExitStatus.store(-1);

    // Whatever a handler throws, the stream is closed and the object is idle
    // again before the exception leaves.
    std::FILE* stream = nullptr;
    // On this path OnFinish is not called, but waiters on mCompletion are still released.
    struct RunGuard
    {
        ExternalCommand& command;
        std::FILE*& stream;
        bool finished = false;
        ~RunGuard()
        {
            if (finished)
                return;
            if (stream != nullptr)
                ::pclose(stream);
            command.mRunning.store(false);
            command.mCompletion.Set();
        }
    } guard{*this, stream};

    OnStart();
    DebugTracer::Get().Trace(-1, "Starting command: %s", mCommand.GetCString());

    bool result = false;
    stream = ::popen(mCommand.GetCString(), "r");
    if (stream == nullptr)
    {
        DebugTracer::Get().Trace(1, "popen() failed, errno=%d", errno);
    }
    else
    {
        const int fd = ::fileno(stream);
        const int flags = ::fcntl(fd, F_GETFL);
        // Without non-blocking reads, fgets would block until output came, and Wake could not cut
        // a wait short. On failure the result is false and the exit status stays -1.
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        {
            DebugTracer::Get().Trace(1, "fcntl() failed, errno=%d", errno);
            ::pclose(std::exchange(stream, nullptr));
        }
        else
        {
            result = ReadOutput(stream);
            // pclose waits for the shell to end and gives its wait status.
            const int status = ::pclose(std::exchange(stream, nullptr));
            mExitStatus.store(status);
            DebugTracer::Get().Trace(-1, "Exit status: %d", status);
        }
    }

    mRunning.store(false);
    // The guard is disarmed here because the stream is already closed and the object idle; only
    // OnFinish and the completion signal remain.
    guard.finished = true;
    OnFinish();
    mCompletion.Set();
    return result;
}

bool ExternalCommand::ReadOutput(std::FILE* stream)
{
    char chunk[kChunkBufferSize];
    while (!std::feof(stream))
    {
        // errno is cleared so that the EAGAIN test below sees only what this fgets set.
        errno = 0;
        // fgets stops after a line end or at 127 characters, so a longer line arrives in several
        // chunks.
        if (std::fgets(chunk, sizeof chunk, stream) != nullptr)
        {
            if (mLogOutput)
                DebugTracer::Get().TraceNoNewline(-1, "%s", chunk);
            OnOutputLine(String(chunk));
            continue;
        }
        // The end of the stream ends the run as a success, whatever the command's exit code.
        if (std::feof(stream))
            break;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
        {
            // Nothing yet: the error mark of the stream goes, the wait comes.
            std::clearerr(stream);
            WaitForOutput(::fileno(stream), mWake);
            continue;
        }
        DebugTracer::Get().Trace(1, "fgets() failed, errno=%d", errno);
        return false;
    }
    return true;
}

void ExternalCommand::Wake()
{
    // An idle object gets no wake, so none is left pending for a later run.
    if (mRunning.load())
        mWake.Set();
}

ExternalCommand::String ExternalCommand::GetOutput() const
{
    const std::int32_t start = FirstKeptLine(mOutput);
    // The text may run up to 64 KiB past the bound between trims, so it is cut to the bound again
    // here.
    return start < 0 ? String() : mOutput.Mid(start);
}

std::int32_t ExternalCommand::GetExitStatus() const
{
    return mExitStatus.load();
}

void ExternalCommand::OnStart()
{
    mOutput.Empty();
    mOutputLineCut = false;
    if (mSink != nullptr)
        mSink->OnStart();
}

void ExternalCommand::OnFinish()
{
    if (mSink != nullptr)
        mSink->OnFinish();
}

void ExternalCommand::OnOutputLine(const String& chunk)
{
    if (!mOutputLineCut)
    {
        mOutput.Append(chunk);
    }
    else if (const std::int32_t lineEnd = chunk.Find('\n', 0); lineEnd >= 0)
    {
        mOutput.Append(chunk.Mid(lineEnd + 1));
        mOutputLineCut = false;
    }
    if (mOutput.GetLength() > kMaxOutputLength + kOutputTrimSlack)
    {
        // Past 1048576 + 65536 characters, only the last lines that fit in 1048576 stay. If the
        // last line alone is longer, the text empties and the rest of that line is skipped.
        const std::int32_t start = FirstKeptLine(mOutput);
        mOutputLineCut = start < 0;
        mOutput = mOutputLineCut ? String() : mOutput.Mid(start);
    }
    // The sink gets every chunk, whatever the trimming dropped.
    if (mSink != nullptr)
        mSink->OnOutput(chunk);
}

//==============================================================================
StreamTokenizer::StreamTokenizer(const String& delimiters) : mDelimiters(delimiters) {}

void StreamTokenizer::Reset()
{
    mPending.Empty();
    mSkipping = false;
}

void StreamTokenizer::Flush()
{
    EndToken();
}

void StreamTokenizer::Feed(const String& text)
{
    // Only the new text is searched: the token in progress holds no delimiter.
    const char* at = text.GetCString();
    for (;;)
    {
        // With delimiters "\n" and text "ab\ncd": span 2 collects "ab" and ends it, then span 2
        // collects "cd", which reaches the end and waits for more.
        const std::size_t span = std::strcspn(at, mDelimiters.GetCString());
        Collect(at, static_cast<std::int32_t>(span));
        if (at[span] == '\0')
            return;
        // Exactly one delimiter goes: consecutive ones give empty tokens,
        // which are dropped.
        EndToken();
        at += span + 1;
    }
}

StringArrayT<char, unsigned short> StreamTokenizer::TakeTokens()
{
    // The tokens are copied before the collection is emptied, so the caller owns them.
    StringArrayT<char, unsigned short> tokens(mTokens);
    mTokens.RemoveAll();
    return tokens;
}

void StreamTokenizer::OnToken(const String& token)
{
    mTokens.Add(token);
}

void StreamTokenizer::Collect(const char* text, std::int32_t length)
{
    if (mSkipping || length == 0)
        return;
    const std::int32_t room = kMaxTokenLength - mPending.GetLength();
    // With 4000 characters pending and 200 new, room is 96: those 96 are kept and skipping lasts
    // until the next delimiter. With 4096 pending, room is 0 and nothing is added.
    if (length > room)
    {
        length = room;
        mSkipping = true;
        DebugTracer::Get().Trace(1, "Output line longer than %d characters: the rest of it is skipped",
                                 static_cast<int>(kMaxTokenLength));
    }
    mPending.Append(String(text, length));
}

void StreamTokenizer::EndToken()
{
    if (!mPending.IsEmpty())
        OnToken(mPending);
    mPending.Empty();
    mSkipping = false;
}

//==============================================================================
ExternalCommandOutputTokenizer::ExternalCommandOutputTokenizer(const String& delimiters) : mTokenizer(delimiters) {}

void ExternalCommandOutputTokenizer::OnStart()
{
    // Text left over from an earlier run must not join the first line of this one.
    mTokenizer.Reset();
    if (mSink != nullptr)
        mSink->OnTokenizingStart();
}

void ExternalCommandOutputTokenizer::OnOutput(const String& chunk)
{
    mTokenizer.Feed(chunk);
    DeliverTokens();
}

void ExternalCommandOutputTokenizer::OnFinish()
{
    // A last line without a line end becomes a token only here.
    mTokenizer.Flush();
    DeliverTokens();
    if (mSink != nullptr)
        mSink->OnTokenizingFinish();
}

void ExternalCommandOutputTokenizer::DeliverTokens()
{
    // Tokens are taken even without a sink, so they do not pile up across chunks.
    const StringArrayT<char, unsigned short> tokens = mTokenizer.TakeTokens();
    if (mSink == nullptr)
        return;
    for (const String& token : tokens)
        mSink->OnToken(token);
}

//==============================================================================
ExternalCommandOutputSinkToFunctionSet::ExternalCommandOutputSinkToFunctionSet(
    std::function<void()> onStart, std::function<void()> onFinish, std::function<void(const String&)> onOutput)
    : mOnStart(std::move(onStart)), mOnFinish(std::move(onFinish)), mOnOutput(std::move(onOutput))
{
}

void ExternalCommandOutputSinkToFunctionSet::OnStart()
{
    if (mOnStart)
        mOnStart();
}

void ExternalCommandOutputSinkToFunctionSet::OnFinish()
{
    if (mOnFinish)
        mOnFinish();
}

void ExternalCommandOutputSinkToFunctionSet::OnOutput(const String& chunk)
{
    if (mOnOutput)
        mOnOutput(chunk);
}

ExternalCommandOutputTokenizerSinkToFunctionSet::ExternalCommandOutputTokenizerSinkToFunctionSet(
    std::function<void()> onStart, std::function<void()> onFinish, std::function<void(const String&)> onToken)
    : mOnStart(std::move(onStart)), mOnFinish(std::move(onFinish)), mOnToken(std::move(onToken))
{
}

void ExternalCommandOutputTokenizerSinkToFunctionSet::OnTokenizingStart()
{
    if (mOnStart)
        mOnStart();
}

void ExternalCommandOutputTokenizerSinkToFunctionSet::OnTokenizingFinish()
{
    if (mOnFinish)
        mOnFinish();
}

void ExternalCommandOutputTokenizerSinkToFunctionSet::OnToken(const String& token)
{
    if (mOnToken)
        mOnToken(token);
}

//==============================================================================
namespace VB05
{
LGenericExternalCommand::LGenericExternalCommand(const String& command, const String& delimiters)
    : ExternalCommand(command, true), mTokenizer(delimiters)
{
    // The object is its own output sink, and OnOutputLine's call to the sink lands in OnOutput
    // below.
    SetSink(static_cast<IExternalCommandOutputSink*>(this));
    mTokenizer.SetSink(static_cast<IExternalCommandOutputTokenizerSink*>(this));
}

LGenericExternalCommand::~LGenericExternalCommand() = default;

bool LGenericExternalCommand::Succeeded()
{
    // A run that was never closed keeps -1 and so does not count as a success.
    return GetExitStatus() == 0;
}

// This overrides ExternalCommand::OnStart too, so the base's emptying of the output text never
// runs and Execute's call lands here.
void LGenericExternalCommand::OnStart()
{
    if (mListener != nullptr)
        mListener->OnStart();
    mTokenizer.OnStart();
}

void LGenericExternalCommand::OnFinish()
{
    // The tokenizer goes first, so the last token and OnTokenizingFinish reach the subclass before
    // the listener's OnFinish.
    mTokenizer.OnFinish();
    if (mListener != nullptr)
        mListener->OnFinish();
}

void LGenericExternalCommand::OnOutput(const String& chunk)
{
    if (mListener != nullptr)
        mListener->OnOutput(chunk);
    mTokenizer.OnOutput(chunk);
}

void LGenericExternalCommand::OnTokenizingStart() {}

void LGenericExternalCommand::OnTokenizingFinish() {}

void LGenericExternalCommand::OnToken(const String& /*token*/) {}
} // namespace VB05
} // namespace Vx
