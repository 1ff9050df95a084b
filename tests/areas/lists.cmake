# The stock controls: list boxes and their items, checked and multi-column
# list boxes and the tree view, on the control harness.  Until a test file is
# listed the area adds nothing.
vx_add_controls_test(lists SOURCES)
