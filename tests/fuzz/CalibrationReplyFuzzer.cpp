// The calibration-data reply parser on any bytes a port may deliver, for each
// kind of board: it reads only the bytes it is given, and a reply it accepts
// is whole entries of 7-bit colours that fill it exactly.

#include "Panel/Engine/TestAppCommon/RGBLEDCalibrationProtocol.h"
#include "tests/fuzz/QuietArguments.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Every refused reply asserts, one line each: keep them out of the log.
    return VxFuzz::QuietStandardError(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Vx::MidiMessage message;
    for (size_t i = 0; i < size; ++i)
        message.Add(static_cast<signed char>(data[i]));

    for (int kind = 0; kind < 4; ++kind)
    {
        Vx::MidiDeviceDescription board;
        for (const int byte : {0x00, 0x3A, 0x51})
            board.manufacturerID.Add(static_cast<signed char>(byte));
        board.productID = 0x0E;
        board.rgbLedIndexed = (kind & 1) != 0;
        board.rn19Variant = (kind & 2) != 0;

        Vx::RGBLEDCalibrationEntries entries;
        if (Vx::Failed(Vx::ParseRGBLEDCalibrationDataMessage(board, message, entries)))
            continue;

        const size_t entrySize = board.rgbLedIndexed ? 5 : 4;
        if (10 + entries.size() * entrySize != size)
            std::abort();
        for (const auto& entry : entries)
        {
            if (entry.color.red < 0 || entry.color.green < 0 || entry.color.blue < 0)
                std::abort();
        }

        // What the calibration page sends back of it.
        Vx::RGBLEDCalibrationTarget target(board);
        Vx::CreateSetRGBLEDCalibrationDataMessage(target, entries);
    }
    return 0;
}
