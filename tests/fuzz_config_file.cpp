// The configuration file reader on any bytes: it accepts or refuses with a
// reason, never both and never a crash, and what it accepts it writes back
// into a file that reads the same.
#include <QByteArray>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tabs/configuration/config_file.h"

namespace {

void fail(const char *why) {
    std::fprintf(stderr, "fuzz_config_file: %s\n", why);
    std::abort();
}

bool same(const configuration::Entry &a, const configuration::Entry &b) {
    return a.tab == b.tab && a.group == b.group && a.channel == b.channel && a.label == b.label &&
           a.address == b.address && a.format == b.format && a.state == b.state &&
           a.words == b.words && a.text == b.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace configuration;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const Parsed first = from_json(bytes);
    if (first.snapshot.has_value() == !first.error.isEmpty())
        fail("a file both accepted and refused, or neither");
    if (!first.snapshot) return 0;
    const Snapshot &s = *first.snapshot;
    const Parsed again = from_json(to_json(s));
    if (!again.snapshot) fail(qPrintable(QStringLiteral("own file refused: ") + again.error));
    const Snapshot &t = *again.snapshot;
    if (t.entries.size() != s.entries.size() || t.channels != s.channels ||
        t.device_kind_code != s.device_kind_code || t.device_kind != s.device_kind ||
        t.identification != s.identification || t.version != s.version)
        fail("own file reads otherwise");
    for (size_t i = 0; i < s.entries.size(); ++i)
        if (!same(s.entries[i], t.entries[i])) fail("an entry reads otherwise");
    return 0;
}
