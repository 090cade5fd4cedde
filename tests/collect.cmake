# The collector as a scheduler runs it, against the simulator, into SQLite
# and into a PostgreSQL server the test starts itself.
flow_test(tst_collect SOURCES tst_collect.cpp pg_server.h LIBS flowsim_lib Qt6::Sql)
add_dependencies(tst_collect flowmon-collect)
target_compile_definitions(tst_collect PRIVATE FLOW_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
