#pragma once

#include "Panel/Engine/TestAppCommon/VersionInfoBinding.h"
#include "VxFramework/Utilities/Storage/StringT.h"

#include <cstdint>

namespace Vx
{
// The motor controller's firmware version, read live from the control
// surface by identity inquiry each time it is asked for: the reply's
// additional data d[1] ... d[4] hold its digits, "%d.%d" of (d[1] << 4 | d[2])
// and (d[3] << 4 | d[4]).  Keeps no MIDI state between calls; a call blocks
// its thread for up to the inquiry's 1000 ms.
struct BindToRN31MidiInquiryMotorFirmwareVersion
{
    using String = StringT<char, unsigned short>;

    BindToRN31MidiInquiryMotorFirmwareVersion(const String& name, std::int32_t number) : labelName(name), unused(number)
    {
    }

    // "UNKNOWN" and false without a port, a reply in time, or five bytes of
    // additional data.
    bool ReadVersion(String& text) const;

    // The version text of a reply's additional data; false (text unchanged)
    // for fewer than five bytes.
    static bool FormatVersion(const IArray<signed char>& additionalData, String& text);

    String labelName;
    // Start-up passes 0; the reading does not use it.
    std::int32_t unused;
};
} // namespace Vx
