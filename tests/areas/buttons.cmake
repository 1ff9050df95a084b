# The stock controls: buttons, multi-state buttons, labels, tool tips and the
# status bar, on the control harness.  Until a test file is listed the area
# adds nothing.
vx_add_controls_test(buttons SOURCES)
