# Pure conversions: also run in the ASan/UBSan tree.
flow_test(tst_codec SOURCES tst_codec.cpp LIBS flowcore LABELS sanitize-address)
flow_test(tst_checks SOURCES tst_checks.cpp LIBS flowcore LABELS sanitize-address)
# Through the real library against the simulator; two threads share the link.
# Widgets only for action.h (run_action).
flow_test(tst_access SOURCES tst_access.cpp LIBS flowcore flowsim_lib Qt6::Widgets LABELS sanitize-thread)
# The job runner and the fair line lock; also run in the ThreadSanitizer tree.
flow_test(tst_jobs SOURCES tst_jobs.cpp LIBS flowcore LABELS sanitize-thread)
