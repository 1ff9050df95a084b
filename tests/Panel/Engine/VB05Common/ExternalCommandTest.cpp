#include "Panel/Engine/VB05Common/ExternalCommand.h"

#include "Panel/Engine/VB05Common/EthernetTest.h"

#include "tests/support/CaptureStderr.h"
#include "tests/support/SimTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using String = Vx::StringT<char, unsigned short>;
using Vx::ExternalCommand;
using Vx::VB05::LGenericExternalCommand;

std::vector<std::string> Strings(const Vx::StringArrayT<char, unsigned short>& array)
{
    std::vector<std::string> strings;
    for (const String& text : array)
        strings.emplace_back(text.GetCString());
    return strings;
}

//==============================================================================
struct TokenizerCase
{
    const char* name;
    const char* delimiters;
    std::vector<std::string> feeds;
    std::vector<std::string> tokensBeforeFlush;
    std::vector<std::string> tokensOfFlush;
};

TEST(StreamTokenizer, CutsAtDelimitersAndKeepsTheRestForLater)
{
    const TokenizerCase cases[] = {
        {"empty line dropped, last line on flush", "\n", {"a\n\nb"}, {"a"}, {"b"}},
        {"line split over feeds", "\n", {"ab", "c\nd", "e"}, {"abc"}, {"de"}},
        {"carriage return stays", "\n", {"x\r\ny\r\n"}, {"x\r", "y\r"}, {}},
        {"any delimiter of the set", ",;", {"a,;b;", ";c"}, {"a", "b"}, {"c"}},
        {"only delimiters", "\n", {"\n\n", "\n"}, {}, {}},
    };
    for (const TokenizerCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        Vx::StreamTokenizer tokenizer{String(test.delimiters)};
        for (const std::string& feed : test.feeds)
            tokenizer.Feed(String(feed.c_str()));
        EXPECT_EQ(Strings(tokenizer.TakeTokens()), test.tokensBeforeFlush);
        tokenizer.Flush();
        EXPECT_EQ(Strings(tokenizer.TakeTokens()), test.tokensOfFlush);
        EXPECT_TRUE(tokenizer.TakeTokens().IsEmpty());
    }
}

TEST(StreamTokenizer, ResetDropsThePendingTextButNotTheTokens)
{
    Vx::StreamTokenizer tokenizer{String("\n")};
    tokenizer.Feed(String("kept\nlost"));
    tokenizer.Reset();
    tokenizer.Feed(String("new\n"));
    tokenizer.Flush();
    EXPECT_EQ(Strings(tokenizer.TakeTokens()), (std::vector<std::string>{"kept", "new"}));
}

TEST(StreamTokenizer, ALongLineIsCutAndTheRestOfItSkipped)
{
    constexpr std::int32_t kMax = Vx::StreamTokenizer::kMaxTokenLength;
    const std::string full(kMax, 'a');
    // Fed in chunks the way a command's output comes.
    const auto feedInChunks = [](Vx::StreamTokenizer& tokenizer, const std::string& text) {
        for (std::size_t at = 0; at < text.size(); at += 127)
            tokenizer.Feed(String(text.substr(at, 127).c_str()));
    };

    Vx::StreamTokenizer tokenizer{String("\n")};
    VxTest::CaptureStderr capture;
    // One line of exactly the bound stays whole; longer ones are cut, the
    // line after a cut one is whole again, and so is a last cut line.
    feedInChunks(tokenizer, full + "\n" + full + "bcd" + std::string(100000, 'z') + "\nnext\n" + full + "tail");
    tokenizer.Flush();
    const std::string trace = capture.Finish();
    EXPECT_EQ(Strings(tokenizer.TakeTokens()), (std::vector<std::string>{full, full, "next", full}));
    EXPECT_NE(trace.find("Output line longer than 4096 characters: the rest of it is skipped\n"), std::string::npos)
        << trace;

    // A reset ends the skipping with the rest of the line.
    tokenizer.Feed(String((full + "x").c_str()));
    tokenizer.Reset();
    tokenizer.Feed(String("kept\n"));
    EXPECT_EQ(Strings(tokenizer.TakeTokens()), (std::vector<std::string>{"kept"}));
}

//==============================================================================
// Commands run through the real shell, with only the simulated tools and a few
// harmless ones on PATH.
class ExternalCommandTest : public ::testing::Test
{
protected:
    VxTest::ScopedSimTools mTools;
};

// A command object that records what happens to it, in order, with the
// output text as it stood at each listener call.
class RecordingCommand : public LGenericExternalCommand
{
public:
    explicit RecordingCommand(const char* command)
        : LGenericExternalCommand(String(command), String("\n")),
          mListener([this] { Add("listener start, status " + std::to_string(GetExitStatus())); },
                    [this] { Add("listener finish"); },
                    [this](const String& chunk) {
                        Add("listener output [" + std::string(chunk.GetCString()) + "] after [" +
                            GetOutput().GetCString() + "]");
                    })
    {
        SetListener(&mListener);
    }

    void OnTokenizingStart() override { Add("tokenizing start"); }
    void OnTokenizingFinish() override { Add("tokenizing finish"); }
    void OnToken(const String& token) override { Add("token [" + std::string(token.GetCString()) + "]"); }

    std::vector<std::string> mEvents;

private:
    void Add(std::string event) { mEvents.push_back(std::move(event)); }

    Vx::ExternalCommandOutputSinkToFunctionSet mListener;
};

TEST_F(ExternalCommandTest, OneRunCallsListenerAndTokensInOrder)
{
    const Vx::RCPtr<RecordingCommand> command = Vx::MakeRCPtr<RecordingCommand>("printf 'a\\n\\nb'");
    VxTest::CaptureStderr capture;
    ASSERT_TRUE(command->Execute());
    const std::string trace = capture.Finish();

    EXPECT_EQ(command->mEvents, (std::vector<std::string>{
                                    "listener start, status -1",
                                    "tokenizing start",
                                    "listener output [a\n] after [a\n]",
                                    "token [a]",
                                    "listener output [\n] after [a\n\n]",
                                    "listener output [b] after [a\n\nb]",
                                    "token [b]",
                                    "tokenizing finish",
                                    "listener finish",
                                }));
    EXPECT_EQ(command->GetExitStatus(), 0);
    EXPECT_TRUE(command->Succeeded());
    EXPECT_STREQ(command->GetOutput().GetCString(), "a\n\nb");
    // The command, its raw output as it came, and the status.
    EXPECT_NE(trace.find("Starting command: printf 'a\\n\\nb'\na\n\nbExit status: 0\n"), std::string::npos) << trace;
}

TEST_F(ExternalCommandTest, LongLinesComeInChunksButAsOneToken)
{
    // 300 characters and a line end: chunks of 127, 127 and 47.
    const Vx::RCPtr<RecordingCommand> command =
        Vx::MakeRCPtr<RecordingCommand>("printf '%0300d\\n' 0; printf 'x\\r\\n'");
    ASSERT_TRUE(command->Execute());
    const std::string zeros(300, '0');
    EXPECT_EQ(command->mEvents,
              (std::vector<std::string>{
                  "listener start, status -1",
                  "tokenizing start",
                  "listener output [" + zeros.substr(0, 127) + "] after [" + zeros.substr(0, 127) + "]",
                  "listener output [" + zeros.substr(0, 127) + "] after [" + zeros.substr(0, 254) + "]",
                  "listener output [" + zeros.substr(0, 46) + "\n] after [" + zeros + "\n]",
                  "token [" + zeros + "]",
                  "listener output [x\r\n] after [" + zeros + "\nx\r\n]",
                  "token [x\r]",
                  "tokenizing finish",
                  "listener finish",
              }));
}

// A ping that prints one line of 4 MB before its reply: the reply after it
// still counts, and the output text drops the line.
TEST_F(ExternalCommandTest, AnEndlessLineIsDroppedAndTheReplyAfterItCounts)
{
    const std::string reply = "64 bytes from 10.0.0.1: icmp_seq=1 ttl=64 time=0.1 ms";
    mTools.SetScript("ping", "head -c 4194304 /dev/zero | tr '\\0' x; echo; echo '" + reply + "'");
    const Vx::RCPtr<Vx::VB05::LPingCommand> ping = Vx::MakeRCPtr<Vx::VB05::LPingCommand>(String("10.0.0.1"));
    ping->SetLogOutput(false);

    VxTest::CaptureStderr capture;
    ASSERT_TRUE(ping->Execute());
    capture.Finish();

    EXPECT_TRUE(ping->Succeeded());
    // The output text is the last whole lines: the 4 MB line is gone.
    EXPECT_EQ(std::string(ping->GetOutput().GetCString()), reply + "\n");
}

// The processor time this thread spends handing a fresh ping command one line
// of that many characters without its end, in chunks as a run reads them.
// Once the time passes the budget the rest of the line is not handed in.
std::chrono::nanoseconds CostOfAnEndlessLine(std::size_t length,
                                             std::chrono::nanoseconds budget = std::chrono::nanoseconds::max())
{
    const auto now = [] {
        timespec time{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
    };
    const Vx::RCPtr<Vx::VB05::LPingCommand> ping = Vx::MakeRCPtr<Vx::VB05::LPingCommand>(String("10.0.0.1"));
    const String chunk(std::string(127, 'x').c_str());
    VxTest::CaptureStderr capture;
    ping->OnStart();
    const auto start = now();
    auto cost = std::chrono::nanoseconds::zero();
    for (std::size_t fed = 0; fed < length && cost <= budget; fed += 127)
    {
        ping->OnOutputLine(chunk);
        if (fed % (256 * 127) == 0)
            cost = now() - start;
    }
    cost = now() - start;
    ping->OnFinish();
    capture.Finish();
    return cost;
}

// A line costs time in proportion to its length, not to its length squared
// (each chunk searching the whole line again): a line 16 times as long costs
// at most 16 times as much, or 256 times.  Both are measured side by side in
// this thread's processor time, so that the machine's speed and load cancel
// out; the least of a few runs each, since whatever else happens only adds to
// a run.  The longer line passes the output text's bound, the shorter one not.
TEST(ExternalCommandCost, AnEndlessLineCostsTimeInProportionToItsLength)
{
    constexpr std::size_t kShort = 256 * 1024;
    constexpr std::size_t kRatio = 16;
    static_assert(kShort < ExternalCommand::kMaxOutputLength &&
                  kRatio * kShort > 2 * ExternalCommand::kMaxOutputLength);
    // Halfway between the two, on a logarithmic scale.
    constexpr std::int64_t kBound = 4 * kRatio;
    auto shortLine = std::chrono::nanoseconds::max();
    auto longLine = std::chrono::nanoseconds::max();
    for (int run = 0; run < 3; ++run)
    {
        shortLine = std::min(shortLine, CostOfAnEndlessLine(kShort));
        longLine = std::min(longLine, CostOfAnEndlessLine(kRatio * kShort, kBound * shortLine));
    }
    EXPECT_LT(longLine, kBound * shortLine)
        << "short line " << shortLine.count() << " ns, long line " << longLine.count() << " ns (or more)";
}

TEST_F(ExternalCommandTest, TheOutputTextKeepsTheLastWholeLinesThatFit)
{
    // Lines of 1023 zeros and a line end: exactly this many fit.
    constexpr int kLines = ExternalCommand::kMaxOutputLength / 1024;
    const auto printLines = [](int count) {
        return "i=0; while [ $i -lt " + std::to_string(count) + " ]; do printf '%01023d\\n' 0; i=$((i+1)); done";
    };
    const auto lines = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += std::string(1023, '0') + "\n";
        return text;
    };
    const std::string longLine = "head -c 2000000 /dev/zero | tr '\\0' x";
    struct Case
    {
        const char* name;
        std::string command;
        std::string output;
    };
    const Case cases[] = {
        {"exactly the bound", printLines(kLines), lines(kLines)},
        {"a line more", "echo first; " + printLines(kLines), lines(kLines)},
        {"one character more", "printf x; " + printLines(kLines), lines(kLines - 1)},
        {"far more", printLines(kLines + 500) + "; echo end", lines(kLines - 1) + "end\n"},
        {"one line longer than the bound", longLine, ""},
        {"a long line, then a short one", longLine + "; echo; echo last", "last\n"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        ExternalCommand command(String(test.command.c_str()), false);
        ASSERT_TRUE(command.Execute());
        const std::string output = command.GetOutput().GetCString();
        // Not EXPECT_EQ: a megabyte of difference helps nobody.
        EXPECT_TRUE(output == test.output) << "length " << output.size() << ", expected " << test.output.size();
    }
}

TEST_F(ExternalCommandTest, ExitStatusIsTheShellsWaitStatus)
{
    struct Case
    {
        const char* command;
        std::int32_t status;
        const char* output;
    };
    const Case cases[] = {
        {"echo done", 0, "done\n"},
        {"echo partly; exit 3", 0x300, "partly\n"},
        // The shell's answer for a command it cannot find: the run itself works.
        {"vx-no-such-command --help", ExternalCommand::kCommandNotFound, ""},
        // Neither the simulation nor the harmless tools have it: never the real one.
        {"reboot", ExternalCommand::kCommandNotFound, ""},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.command);
        ExternalCommand command(String(test.command), true);
        EXPECT_EQ(command.GetExitStatus(), -1);
        VxTest::CaptureStderr capture;
        EXPECT_TRUE(command.Execute());
        capture.Finish();
        EXPECT_EQ(command.GetExitStatus(), test.status);
        EXPECT_STREQ(command.GetOutput().GetCString(), test.output);
    }
}

TEST_F(ExternalCommandTest, OutputAccumulatesOverRunsOfACommandObjectOnly)
{
    const Vx::RCPtr<RecordingCommand> generic = Vx::MakeRCPtr<RecordingCommand>("echo run; exit 1");
    ExternalCommand plain(String("echo run"), false);
    for (int run = 0; run < 2; ++run)
    {
        EXPECT_TRUE(generic->Execute());
        EXPECT_TRUE(plain.Execute());
    }
    EXPECT_STREQ(generic->GetOutput().GetCString(), "run\nrun\n");
    EXPECT_STREQ(plain.GetOutput().GetCString(), "run\n");
    // The status reads -1 again at the start of the second run.
    EXPECT_EQ(generic->mEvents[6], "listener start, status -1");
    EXPECT_EQ(generic->GetExitStatus(), 0x100);
    EXPECT_FALSE(generic->Succeeded());
}

TEST_F(ExternalCommandTest, ASecondExecuteWhileRunningIsRefused)
{
    const std::string fifo = mTools.GetScratchDirectory() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string text = "echo started; read line < " + fifo + "; echo \"$line\"";
    ExternalCommand command(String(text.c_str()), true);

    std::atomic<bool> started{false};
    Vx::ExternalCommandOutputSinkToFunctionSet sink(nullptr, nullptr, [&](const String&) { started = true; });
    command.SetSink(&sink);
    command.Wake(); // idle: nothing happens

    VxTest::CaptureStderr capture;
    bool firstResult = false;
    std::thread runner([&] { firstResult = command.Execute(); });
    while (!started)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    EXPECT_FALSE(command.Execute());
    command.Wake(); // only shortens a wait
    const int writer = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "done\n", 5), 5);
    ::close(writer);
    runner.join();
    const std::string trace = capture.Finish();

    EXPECT_TRUE(firstResult);
    EXPECT_STREQ(command.GetOutput().GetCString(), "started\ndone\n");
    EXPECT_EQ(command.GetExitStatus(), 0);
    EXPECT_NE(trace.find("Command execution is still in progress: " + text + "\n"), std::string::npos) << trace;
    // The refused call started nothing.
    EXPECT_EQ(trace.find("Starting command: "), trace.rfind("Starting command: "));
}
} // namespace
