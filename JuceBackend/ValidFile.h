#pragma once

#include <juce_core/juce_core.h>

namespace Vx
{

/** The working folder, from getcwd made valid (ToJuceString); none when it
    cannot be read.  JUCE's own File::getCurrentWorkingDirectory hands getcwd's
    bytes to its decoder unchecked, and so does every File it makes of a
    relative path. */
juce::File WorkingFolder();

/** The folder JUCE's File::getSpecialLocation names for the user's home
    ($HOME, else the user's passwd entry), the user's application data
    (XDG_CONFIG_HOME of ~/.config/user-dirs.dirs when that is a folder, else
    ~/.config) and the common application data (/opt), with the home folder
    made valid: JUCE decodes $HOME unchecked, and so does every File it makes
    of a path starting with "~".  Without a home (HOME empty or starting with
    "~", or unset with no passwd entry) the first two name nothing.  Other types give
    none (asserted). */
juce::File SpecialFolder (juce::File::SpecialLocationType type);

/** The file at a path from outside (zero-terminated UTF-8, made valid) where
    WorkingFolder().getChildFile would put it: an absolute path as it is, "~"
    and "~/..." in the home folder, "~name/..." in that user's, a relative path
    in the working folder.  The path is made normal first, ".." at the root
    staying there as the kernel reads it ("/a/../../b" and "/../b" name "/b"):
    JUCE would turn a path that climbs above the root into a relative one and
    read the working folder itself.
    None where the path names nothing: "~" without a home, an unknown user, a
    relative path when the working folder cannot be read.  Every File of a path
    from outside is made here. */
juce::File FileAtPath (const char* path);

/** Checks what the process was started with, once, at the start of main and
    before any thread: a working folder whose name is no whole UTF-8 is left
    for "/", and HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and JUCE_FONT_PATH are
    dropped where their text is no whole UTF-8, so that the process goes on as
    it would without them.  A line on stderr says what was set aside.  JUCE
    reads some of these itself (its special locations read HOME and
    XDG_CONFIG_HOME); after this it reads only whole UTF-8, and nothing later
    has to move the working folder for it. */
void CheckStartingInputs();

} // namespace Vx
