vx_add_test(strings SOURCES
  VxFramework/Utilities/Storage/BufferTest.cpp
  VxFramework/Utilities/Storage/StringTTest.cpp
  JuceBackend/ValidUtf8Test.cpp
  JuceBackend/ValidFileTest.cpp
  JuceBackend/native/FontsTest.cpp
  VxFramework/Utilities/Storage/TextSubstitutionTest.cpp
  VxFramework/ObjectBase/ToStringTest.cpp)

vx_add_fuzzer(string_decoders)
vx_add_fuzzer(font_header)

vx_add_benchmark(strings SOURCES benchmarks/StringBenchmark.cpp)
