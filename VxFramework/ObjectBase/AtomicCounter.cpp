#include "VxFramework/ObjectBase/AtomicCounter.h"

#include "VxFramework/ObjectBase/Exception.h"

namespace Vx
{
// Initialised, not stored: no other thread can reach a counter under
// construction (whoever hands the object over orders that), and a sequentially
// consistent store is a full barrier, paid twice by every reference-counted
// object made.
AtomicCounter::AtomicCounter() noexcept : mValue(0)
{
    // Interlocked operations need a naturally aligned word.
    VX_ASSERT((reinterpret_cast<std::uintptr_t>(this) & 3u) == 0);
}
} // namespace Vx
