#pragma once

namespace Vx
{
// What the control base asks of the pop-up its "toolTip" descriptor makes:
// the stock tool tip implements it one layer up, so the control base starts
// and hides tool tips without knowing their class.  Main thread only.
class IToolTip
{
public:
    // Called once the text is set: the tip waits for its delay (or shows at
    // once right after another one went) and later hides itself.
    virtual void Start() = 0;
    // Hides the tip and has its parent remove it at the next idle pass.
    virtual void Hide() = 0;

protected:
    // The tip is a control and is released as one, never through this.
    ~IToolTip() = default;
};
} // namespace Vx
