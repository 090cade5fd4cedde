flow_test(tst_archive_records SOURCES tst_archive_records.cpp LIBS flowcore
          LABELS sanitize-address)
flow_test(tst_archive_plan SOURCES tst_archive_plan.cpp LIBS flowcore)
flow_test(tst_archive_export SOURCES tst_archive_export.cpp cp1251_oracle.h LIBS flowcore)
# The tab against the simulator through the real library; its worker also
# runs in the ThreadSanitizer tree.
flow_test(tst_archives SOURCES tst_archives.cpp cp1251_oracle.h LIBS flowgui flowsim_lib Qt6::Sql
          LABELS sanitize-thread)
# The record tables' column widths and tooltips, and the panel's buttons.
flow_test(tst_archive_model SOURCES tst_archive_model.cpp cp1251_oracle.h LIBS flowgui)
