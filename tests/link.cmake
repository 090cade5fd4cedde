# The link library against the simulator on a pty.
flow_test(tst_link SOURCES tst_link.cpp tst_link_common.h LIBS main_so flowsim_lib)
flow_test(tst_link_faults SOURCES tst_link_faults.cpp tst_link_common.h LIBS main_so flowsim_lib)
# The archive reply reader alone, fuzzed; also run in the ASan/UBSan tree.
flow_test(tst_link_reply SOURCES tst_link_reply.cpp LIBS flowlink_reply LABELS sanitize-address)
# Low latency asked of the serial driver: refused by a pty, taken by an
# adapter's driver that the test plays.
flow_test(tst_link_latency SOURCES tst_link_latency.cpp tst_link_common.h LIBS main_so flowsim_lib)
# The link over TCP, both framings, against the simulator on the loopback;
# its readers of network frames also run in the ASan/UBSan tree.
flow_test(tst_link_tcp SOURCES tst_link_tcp.cpp tst_link_common.h tcp_fixture.h LIBS main_so
          flowsim_lib LABELS sanitize-address)
