# The stock controls: the text box, dialogs and the file dropper, on the
# control harness.  Until a test file is listed the area adds nothing.
vx_add_controls_test(textdialogs SOURCES)
