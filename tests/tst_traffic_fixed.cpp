// A device link library that exports only the fixed operations, as an older
// build does: the program loads it, connects, and logs every transaction
// without frames.
#include <dlfcn.h>

#include "gui_fixture.h"
#include "traffic_common.h"

using traffic::Op;
using traffic::Result;

namespace {
constexpr const char *fixed_library = "./c_files_fixed/main.so";
}

class TstTrafficFixed : public QObject {
    Q_OBJECT
private slots:
    void exports_only_the_fixed_operations();
    void connects_and_logs_without_frames();
};

void TstTrafficFixed::exports_only_the_fixed_operations() {
    void *handle = dlopen(fixed_library, RTLD_NOW | RTLD_LOCAL);
    QVERIFY(handle);
    QVERIFY(dlsym(handle, "read_archive"));
    QVERIFY(!dlsym(handle, "set_traffic_observer"));
    dlclose(handle);
}

void TstTrafficFixed::connects_and_logs_without_frames() {
    GuiFixture f(sim::Options{}, fixed_library);
    QVERIFY(!config::c_program.set_traffic_observer);
    traffic::log().clear();
    f.sim->clear_log();
    QVERIFY(f.connect_from_tab());
    QCOMPARE(f.window->device_name->text(), QStringLiteral("ДИС-7xxK зав.12345"));

    f.sim->inject(sim::Fault::BadCrc);
    QVERIFY(!read_discrete_input(300027));
    QVERIFY(write_discrete(QStringLiteral("2"), 400065));

    const auto entries = line_entries();
    // The write went out after the library's own re-synchronisation probe
    // (function 17), which is no transaction of the program's.
    auto requests = f.sim->log();
    QVERIFY(requests.size() >= 3);
    QCOMPARE(requests[requests.size() - 2].function, uint8_t(17));
    requests.erase(requests.end() - 2);
    compare_with_simulator(entries, requests, false);
    QCOMPARE(entries[entries.size() - 2].result, Result::failed);  // the kind is not told
    QCOMPARE(entries.back().op, Op::write_discrete_output_type);
    QCOMPARE(entries.back().result, Result::ok);
    QCOMPARE(int(entries.back().values[0]), 2);
    QCOMPARE(int(entries.back().value_count), 1);
}

QTEST_MAIN(TstTrafficFixed)
#include "tst_traffic_fixed.moc"
