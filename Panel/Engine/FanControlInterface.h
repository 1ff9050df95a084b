#pragma once

#include <cstddef>
#include <cstdint>

namespace Vx
{
// Finds the controller's reports in what the line carries.  A report has no
// end mark and its data bytes may be 0x01 too, so a 0x01 alone says nothing
// about where a report starts: taken in the middle of reports sent back to
// back, 01 00 00 01 10 (fan 1 stopped) reads as fan 1 at 4097 RPM.  The
// framer starts only after the line was quiet (the controller pauses between
// its reports, never inside one), skips other bytes up to a 0x01, and
// accepts whole reports back to back from there; the last of them counts once
// the line falls quiet right after it.  A quiet inside a frame voids it, and
// the framer waits for the next quiet: only a report received whole between
// two quiets counts.  The first quiet after a flush may be a pause inside a
// report, where the next 0x01 may be a data byte: a controller sending
// 01 00 00, a pause, 01 10, a pause would otherwise read as fan 1 at
// 4097 RPM.
//
// A quiet the reader did not see counts as one seen inside a frame.  The
// reader says when the bytes of each read arrived at the earliest (after the
// line was last known empty: an earlier read took all it held, or it stayed
// quiet for the gap) and at the latest (when the read returned).  When the
// bytes before them since the last quiet and these may lie more than the
// quiet gap apart, the line may have fallen quiet among them unseen, as when
// the reader was off the processor across a pause: the frame in progress,
// and a report still waiting for its quiet, are void.
//
// What no reader can tell apart: a controller that pauses for the gap or
// longer inside its reports and for less between them sends, byte for byte
// and in time, what a controller reporting other speeds sends.  Sending
// 01 00 00, a pause, then 01 10 at once before the next 01 00 00 (fan 1
// stopped, fan 2 at 272 RPM), it reads as fan 1 at 4097 RPM and fan 2
// stopped.
class FanReportFramer
{
public:
    static constexpr std::size_t kReportSize = 5;
    static constexpr std::uint8_t kReportStart = 0x01;
    // The quiet that separates two reports.  At 115200 baud a byte takes
    // 87 us: the bytes of one report follow each other far closer.
    static constexpr int kQuietGapMs = 5;

    // Microseconds of one monotonic clock.
    using Time = std::int64_t;

    // The line carried nothing for the quiet gap.
    void Quiet() noexcept;
    // Bytes of the line that arrived after the moment after and by the
    // moment by, nothing between them left out.  False when the line may
    // have fallen quiet among them or just before them, unseen: what was
    // framed is void.
    bool Take(const std::uint8_t* bytes, std::size_t count, Time after, Time by) noexcept;

    // A report stands: started and ended at quiet gaps, whole reports
    // between them.  Stays until Reset.
    bool HasReport() const noexcept { return mHasReport; }
    std::uint32_t GetFan1() const noexcept { return mReport[1] * 256u + mReport[2]; }
    std::uint32_t GetFan2() const noexcept { return mReport[3] * 256u + mReport[4]; }
    // Whole reports back to back are still waiting for the quiet that
    // confirms them.
    bool AwaitsQuiet() const noexcept { return mState == State::AfterReport; }
    void Reset() noexcept { *this = FanReportFramer(); }

private:
    enum class State
    {
        OutOfStep,   // waits for a quiet gap (also after a frame the line paused in)
        Hunting,     // after a quiet gap: skips up to a 0x01
        InReport,    // mFilled bytes of a report so far
        AfterReport, // a whole report: next comes another, or the quiet
    };

    void Take(std::uint8_t byte) noexcept;

    State mState = State::OutOfStep;
    std::uint8_t mFrame[kReportSize] = {};
    std::size_t mFilled = 0;
    std::uint8_t mReport[kReportSize] = {};
    bool mHasReport = false;
    // Whether bytes were taken since the last quiet, and the earliest the
    // last of them arrived.
    bool mTakenSinceQuiet = false;
    Time mLastAfter = 0;
};

// The fan controller on the serial port /dev/ttyS1: the speed command 00 ss
// (ss = 0 ... 255) and the report 01 f1 f1 f2 f2 (both fans' RPM, high byte
// first), which the controller sends unasked.  The line runs at 115200 8N1,
// raw; a read returns once a byte is there or empty after 0.5 s.
class FanControlInterface
{
public:
    // The port's system path (reached through the path seam).
    static const char* const kPortPath;

    FanControlInterface() = default;
    ~FanControlInterface();
    FanControlInterface(const FanControlInterface&) = delete;
    FanControlInterface& operator=(const FanControlInterface&) = delete;

    // Opens and sets up the port; false (closed) when either fails, and for
    // a file that is no terminal.
    bool Open();
    void Close();
    bool IsOpen() const noexcept { return mDescriptor >= 0; }

    // Sends 00 ss: a fraction below 0 stops the fans, one above 0 runs them
    // at 30 % or more, above 1 at full speed.  False when the port is closed,
    // the write fails, or the fraction is no number (nothing is written).
    bool SetSpeed(double fraction);
    // Drops what the line holds, then waits up to about timeoutMs for one
    // report the controller sent whole, framed by quiet on the line (see
    // FanReportFramer); false when none came in time.  A read that may have
    // missed a pause, the reader off the processor, starts the wait again,
    // up to four times timeoutMs in all.  A controller that
    // never pauses between its reports gives none, nor does one that pauses
    // for the gap both inside and between them; one that pauses inside them
    // only is misread (see FanReportFramer).  The line is watched, and every
    // time taken, through FanLineCalls (its clock is the monotonic one).
    bool ReadSpeeds(std::uint32_t timeoutMs, std::uint32_t& fan1, std::uint32_t& fan2);

    static constexpr int kQuietGapMs = FanReportFramer::kQuietGapMs;

private:
    static int OpenPort();

    int mDescriptor = -1;
};
} // namespace Vx
