# The audio output pages: the output select panel, the audio output
# configuration page and the audio output test's tab page on their fixture
# skin in the views' harness, playing on the simulated four-output card.
vx_add_test(audiopages
  SOURCES
    Panel/UI/TestAppCommon/OutputSelectPanelTest.cpp
    Panel/UI/TestAppCommon/AudioOutTestViewsTest.cpp
  LIBS Panel VxViewHarness DeviceSimAlsa)

vx_add_benchmark(audio_out_page
  SOURCES benchmarks/AudioOutPageBenchmark.cpp
  LIBS Panel VxViewHarness VxTestSupport DeviceSimAlsa GTest::gtest)
if(TARGET bench_audio_out_page)
  target_include_directories(bench_audio_out_page PRIVATE ${PROJECT_SOURCE_DIR})
endif()
