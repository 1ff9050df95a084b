# The operator's whole production run of a good unit on the simulated device,
# as a child process of its test: a couple of minutes of the script's own
# waits, more under the sanitizers, so it is given longer and started first.
vx_add_test(production
  SOURCES
    sim/app/ProductionRunTest.cpp
  LIBS VxJuce VxTestDBusSupport
  TIMEOUT 1200
  PROPERTIES COST 10000)
if(TARGET test_production)
  add_dependencies(test_production sim_app)
  target_compile_definitions(test_production PRIVATE VX_SIM_APP="$<TARGET_FILE:sim_app>" VX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
