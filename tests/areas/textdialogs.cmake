# The stock controls: the text box, dialogs and the file dropper, on the
# control harness.
vx_add_controls_test(textdialogs SOURCES
  VxFramework/Controls/FileDropperTest.cpp)
