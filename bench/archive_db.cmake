# The archive database's data layer on a year of 1,000 instruments
# (PostgreSQL) and of 50 (SQLite). Run from the build directory.
add_executable(bench_archive_db bench_archive_db.cpp)
target_include_directories(bench_archive_db PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(bench_archive_db PRIVATE flowcollect flowsim_lib Qt6::Sql)
# A short run in CI: it fails when a query fails or answers wrong counts.
add_test(NAME bench_archive_db_short COMMAND bench_archive_db --short)
set_tests_properties(bench_archive_db_short PROPERTIES WORKING_DIRECTORY ${CMAKE_BINARY_DIR} TIMEOUT 900)
