/*
 * Implements the helpers the stock controls share: the host's clock, direct notification delivery,
 * typed reads of create parameters, and the auto-repeat countdown. Every typed read in
 * CreateParamReader first goes through ReadText, so a null table or a null key reads as kMissing
 * everywhere. The numeric reads then parse a terminated copy of the text and accept it only when
 * nothing but blanks follows the number. AutoRepeatTimer keeps a remaining time that only Poll
 * counts down against ElapsedSeconds; Start sets that countdown, and Resume moves only its
 * baseline.
 */
#include "VxFramework/ControlBase/ControlSupport.h"

#include "VxFramework/ControlBase/ControlHost.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace Vx
{
namespace
{
using Text = CreateParamReader::Text;

// The text as a C string: the parsers stop where it ends.
std::string CString(const Text& text)
{
    // Exactly GetLength characters are copied, so the parsers see a terminator at the text's end.
    return std::string(text.GetCString(), static_cast<std::size_t>(text.GetLength()));
}

// Whether nothing but blanks follows the number.
bool OnlyBlanksFrom(const char* end)
{
    // Trailing blanks such as "12 " pass; "12abc" stops the loop on 'a' and gives false.
    while (*end != '\0' && std::isspace(static_cast<unsigned char>(*end)) != 0)
        ++end;
    return *end == '\0';
}
} // namespace

double ElapsedSeconds()
{
    IControlHost* const host = GetControlHost();
    // Without a host the clock stands still at 0, so a timer with a positive delay never comes
    // due.
    return host == nullptr ? 0.0 : host->GetElapsedSeconds();
}

bool DeliverNotification(LNotificationReceiver& receiver, const char* id, const RCPtr<LRefCountedObject>& parameter)
{
    RCPtr<LNotification> notification;
    LNotification::Create(notification, id, parameter);
    // Create reports failure only through a null result.
    if (notification.IsNull())
    {
        VX_ASSERT_FALSE();
        return false;
    }
    // The null sender marks a notification that comes from no distributor.
    receiver.Receive(nullptr, notification);
    return true;
}

// ---- Create parameters ------------------------------------------------------------

bool CreateParamReader::Has(const char* key) const
{
    Text value;
    return ReadText(key, value) != ParamRead::kMissing;
}

ParamRead CreateParamReader::ReadText(const char* key, Text& value) const
{
    // The null checks come first, so neither a missing table nor a null key is dereferenced.
    if (mTable.IsNull() || key == nullptr || !mTable->Lookup(Text(key), value))
        return ParamRead::kMissing;
    return ParamRead::kRead;
}

ParamRead CreateParamReader::ReadInteger(const char* key, std::int32_t& value) const
{
    Text text;
    if (ReadText(key, text) == ParamRead::kMissing)
        return ParamRead::kMissing;
    const std::string digits = CString(text);
    char* end = nullptr;
    // strtoll sets errno only on overflow, so a stale ERANGE left by an earlier call would mark a
    // good number as overflowing.
    errno = 0;
    const long long read = std::strtoll(digits.c_str(), &end, 10);
    const bool overflow = errno == ERANGE;
    constexpr long long kMin = std::numeric_limits<std::int32_t>::min();
    constexpr long long kMax = std::numeric_limits<std::int32_t>::max();
    // The value is clamped before the verdict. For example, "3000000000" reads as 3000000000,
    // becomes 2147483647, and is reported as kMalformed because read exceeds kMax.
    value = static_cast<std::int32_t>(read < kMin ? kMin : read > kMax ? kMax : read);
    // If end did not move, nothing was parsed: "abc" gives 0 and kMalformed.
    const bool whole = end != digits.c_str() && OnlyBlanksFrom(end);
    return whole && !overflow && read >= kMin && read <= kMax ? ParamRead::kRead : ParamRead::kMalformed;
}

ParamRead CreateParamReader::ReadNumber(const char* key, double& value) const
{
    Text text;
    if (ReadText(key, text) == ParamRead::kMissing)
        return ParamRead::kMissing;
    const std::string digits = CString(text);
    char* end = nullptr;
    value = std::strtod(digits.c_str(), &end);
    const bool whole = end != digits.c_str() && OnlyBlanksFrom(end);
    // Overflow yields an infinity, and texts such as "inf" or "nan" parse, but isfinite turns all
    // of these into kMalformed.
    return whole && std::isfinite(value) ? ParamRead::kRead : ParamRead::kMalformed;
}

ParamRead CreateParamReader::ReadFlag(const char* key, bool& value, FlagTrim trim) const
{
    Text text;
    if (ReadText(key, text) == ParamRead::kMissing)
        return ParamRead::kMissing;
    // With kTrimmed, " True " becomes "true" and the flag is on; with kUntrimmed the same text
    // reads off. Both cases return kRead.
    value = (trim == FlagTrim::kTrimmed ? text.Trim() : text).ToLower() == "true";
    return ParamRead::kRead;
}

bool CreateParamReader::IsTrue(const char* key, FlagTrim trim) const
{
    bool value = false;
    // The status is ignored, so a missing key leaves the value false.
    ReadFlag(key, value, trim);
    return value;
}

namespace
{
// The index after a family's prefix: decimal digits alone, at most maxIndex;
// -1 otherwise (nothing, a sign, blanks, letters, a number too large).
std::int32_t ParamIndex(const char* digits, std::int32_t maxIndex)
{
    // A key equal to the prefix itself gets -1.
    if (*digits == '\0')
        return -1;
    std::int64_t index = 0;
    for (; *digits != '\0'; ++digits)
    {
        if (*digits < '0' || *digits > '9')
            return -1;
        // The running index is 64-bit and is checked after every digit, so it cannot overflow. For
        // example, with maxIndex 99, "123" goes 1, 12, 123 and is refused at the third digit.
        index = index * 10 + (*digits - '0');
        if (index > maxIndex)
            return -1;
    }
    return static_cast<std::int32_t>(index);
}
} // namespace

std::vector<CreateParamReader::IndexedParam> CreateParamReader::ReadIndexed(const char* prefix,
                                                                            std::int32_t maxIndex) const
{
    std::vector<IndexedParam> found;
    if (mTable.IsNull() || prefix == nullptr)
        return found;
    const std::size_t prefixLength = std::strlen(prefix);
    for (const auto& [key, text] : mTable->GetEntries())
    {
        const char* const name = key.GetCString();
        if (std::strncmp(name, prefix, prefixLength) == 0)
            found.push_back(IndexedParam{ParamIndex(name + prefixLength, maxIndex), text});
    }
    return found;
}

// ---- Auto-repeat ----------------------------------------------------------------

bool AutoRepeatTimer::Start()
{
    if (mRunning)
    {
        VX_ASSERT_FALSE();
        return false;
    }
    mRunning = true;
    // This baseline is what the first Poll measures from.
    mLastTime = ElapsedSeconds();
    mRemaining = mSchedule.delay;
    return true;
}

namespace
{
// In seconds: a remainder of up to one millionth of a second counts as due.
constexpr double kDueTolerance = 1e-6;
} // namespace

bool AutoRepeatTimer::Poll()
{
    if (!mRunning)
        return false;
    const double now = ElapsedSeconds();
    // For example, with a delay of 0.3 and polls 0.1 s apart, the remainder goes 0.2, 0.1 and then
    // a tiny residue that the tolerance accepts.
    mRemaining -= now - mLastTime;
    mLastTime = now;
    // Ticks of the clock summed in floating point leave a repeat due on a
    // tick a rounding error short of it; that tick counts as on time.
    if (!(mRemaining <= kDueTolerance))
        return false;
    // The next countdown starts at this poll and any lateness is dropped. If a repeat due at 0.3
    // is polled at 0.35 and the interval is 0.1, the next one is due at 0.45.
    mRemaining = mSchedule.interval;
    return true;
}

void AutoRepeatTimer::Resume()
{
    // The remainder is untouched, so the countdown picks up where it stopped.
    mLastTime = ElapsedSeconds();
}

RCPtr<LStringTable> CollectCreateParams(LControl& control)
{
    const RCPtr<LControlDescriptor>& descriptor = control.GetDescriptor();
    const RCPtr<LStringTable> skin = descriptor.IsNull() ? nullptr : descriptor->GetCreateParams();
    const RCPtr<LStringTable> instance = control.GetCreateParams();
    // When only one table exists, that same table is returned, not a copy.
    if (skin.IsNull())
        return instance;
    if (instance.IsNull())
        return skin;
    // The skin's entries are copied, then the instance's entries overwrite matching keys. The
    // result is a new table.
    LStringTable::Map entries = skin->GetEntries();
    for (const auto& [key, text] : instance->GetEntries())
        entries[key] = text;
    return RCPtr<LStringTable>(new LStringTable(entries));
}
} // namespace Vx
