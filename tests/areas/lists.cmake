# The stock controls: list boxes and their items, checked and multi-column
# list boxes and the tree view, on the control harness.
vx_add_controls_test(lists SOURCES
  VxFramework/Controls/CheckedListBoxTest.cpp
  VxFramework/Controls/ListBoxRowsTest.cpp
  VxFramework/Controls/ListPicturesTest.cpp
  VxFramework/Controls/ListBoxTest.cpp)

if(TARGET VxControlHarness)
  vx_add_benchmark(list_append SOURCES benchmarks/ListAppendBenchmark.cpp LIBS VxControlHarness)
endif()
