#pragma once

#include <juce_core/juce_core.h>

namespace Vx
{

/** The working folder, from getcwd made valid (ToJuceString); none when it
    cannot be read.  JUCE's own File::getCurrentWorkingDirectory hands getcwd's
    bytes to its decoder unchecked, and so does every File it makes of a
    relative path. */
juce::File WorkingFolder();

/** Whether JUCE may read the working folder itself: its name is whole UTF-8,
    or it cannot be read at all (JUCE then names none).  JUCE's font list asks
    for it on its own (File::getCurrentWorkingDirectory), with no way around. */
bool JuceMayReadWorkingFolder();

/** The folder JUCE's File::getSpecialLocation names for the user's home
    ($HOME, else the user's passwd entry), the user's application data
    (XDG_CONFIG_HOME of ~/.config/user-dirs.dirs when that is a folder, else
    ~/.config) and the common application data (/opt), with the home folder
    made valid: JUCE decodes $HOME unchecked, and so does every File it makes
    of a path starting with "~".  Other types give none (asserted). */
juce::File SpecialFolder (juce::File::SpecialLocationType type);

/** The file at a path from outside (zero-terminated UTF-8, made valid) where
    WorkingFolder().getChildFile would put it: an absolute path as it is, "~"
    and "~/..." in the home folder, a relative path in the working folder (none
    when that cannot be read).  Every File of a path from outside is made here. */
juce::File FileAtPath (const char* path);

} // namespace Vx
