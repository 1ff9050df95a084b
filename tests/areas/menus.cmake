# The stock controls: menu descriptors and the popup, main and combo menus, on
# the control harness.  Until a test file is listed the area adds nothing.
vx_add_controls_test(menus SOURCES)
