// The test application.  It takes no arguments; what it was started with (the
// working folder and the variables JUCE reads) is checked before anything runs.
#include "JuceBackend/ValidFile.h"
#include "Panel/Main/Application.h"

int main()
{
    Vx::CheckStartingInputs();
    return Vx::RunTestApplication();
}
