# "База архивов" in the window, on SQLite and on a PostgreSQL server the
# test starts itself.
flow_test(tst_archive_db_window SOURCES tst_archive_db_window.cpp gui_fixture.h pg_server.h
          LIBS flowgui flowsim_lib Qt6::Sql)
