# The archive database's data layer, its reports and flowmon-report, on
# SQLite and on a PostgreSQL server the tests start themselves.
flow_test(tst_archive_query SOURCES tst_archive_query.cpp archive_fixture.h pg_server.h
          LIBS flowcollect flowsim_lib Qt6::Sql)
flow_test(tst_flowmon_report SOURCES tst_flowmon_report.cpp archive_fixture.h pg_server.h
          LIBS flowcollect flowsim_lib Qt6::Sql)
add_dependencies(tst_flowmon_report flowmon-report)
