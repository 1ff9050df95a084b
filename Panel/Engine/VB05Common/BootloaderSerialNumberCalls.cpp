// This device's boot loader tools behind the shared serial page
// (Panel/Engine/TestAppCommon/SerialNumberProgramming.h).

#include "Panel/Engine/TestAppCommon/SerialNumberProgramming.h"
#include "Panel/Engine/VB05Common/Platform/VB05Device.h"

namespace Vx
{
BootloaderSerialNumberCalls DeviceBootloaderSerialNumberCalls()
{
    return BootloaderSerialNumberCalls{&VB05::SetSerialNumber, &VB05::GetSerialNumber};
}
} // namespace Vx
