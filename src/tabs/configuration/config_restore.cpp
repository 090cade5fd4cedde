#include "tabs/configuration/config_restore.h"

namespace configuration {

namespace {

const Entry *same_in(const std::vector<Entry> &entries, const Entry &like) {
    for (const Entry &e : entries)
        if (e.same_field(like)) return &e;
    return nullptr;
}

bool differs(const Snapshot &file, const PlannedSequence &seq, const std::vector<Entry> &now) {
    for (int i : seq.entries) {
        const Entry &want = file.entries[size_t(i)];
        const Entry *have = same_in(now, want);
        if (!have || have->state != State::read || have->text != want.text) return true;
    }
    return false;
}

}  // namespace

RestoreOutcome run_restore(const Snapshot &file, const RestorePlan &plan, int count,
                           const std::function<bool()> &cancelled,
                           const std::function<void(Progress)> &step) {
    RestoreOutcome out;
    out.status = plan.never;
    const std::vector<Unit> all = units(count);
    std::vector<Entry> before;
    if (!read_units(all, before, cancelled, step)) {
        out.stopped = true;
        for (QString &s : out.status)
            if (s.isEmpty()) s = QStringLiteral("не записано: отменено до записи");
        return out;
    }
    enum class Fate { same, written, refused, after_stop };
    std::vector<Fate> fate(plan.sequences.size(), Fate::same);
    for (size_t k = 0; k < plan.sequences.size(); ++k) {
        const PlannedSequence &seq = plan.sequences[k];
        if (out.stopped) {
            if (differs(file, seq, before)) fate[k] = Fate::after_stop;
            continue;
        }
        if (!differs(file, seq, before)) continue;
        const int failed = run_writes(seq.writes);
        if (failed < 0) {
            fate[k] = Fate::written;
            ++out.sequences_written;
            out.fields_written += int(seq.writes.size());
            continue;
        }
        fate[k] = Fate::refused;
        out.stopped = true;
        if (!cancelled()) out.refused_label = QString::fromUtf8(seq.writes[size_t(failed)].label);
        out.fields_written += failed;
        for (size_t j = 0; j < seq.entries.size(); ++j) {
            QString &s = out.status[size_t(seq.entries[j])];
            if (int(j) < failed)
                s = QStringLiteral("записано, не проверено: запись остановлена");
            else if (int(j) == failed)
                s = cancelled() ? QStringLiteral("не записано: отменено")
                                : QStringLiteral("не записано: прибор не принял значение");
            else
                s = QStringLiteral("не записано: запись остановлена");
        }
    }
    std::vector<Entry> after;
    // A stopped restore reads nothing more: the line may be gone.
    if (!out.stopped) read_units(all, after, cancelled, step);
    for (size_t k = 0; k < plan.sequences.size(); ++k) {
        for (int i : plan.sequences[k].entries) {
            QString &s = out.status[size_t(i)];
            switch (fate[k]) {
                case Fate::same:
                    s = QStringLiteral("не записано: в приборе то же значение");
                    break;
                case Fate::after_stop:
                    s = QStringLiteral("не записано: запись остановлена");
                    break;
                case Fate::refused:
                    break;
                case Fate::written: {
                    const Entry &want = file.entries[size_t(i)];
                    const Entry *got = same_in(after, want);
                    if (out.stopped)
                        s = QStringLiteral("записано, не проверено: запись остановлена");
                    else if (!got || got->state == State::failed)
                        s = QStringLiteral("записано, при проверке не прочитано");
                    else if (got->text == want.text)
                        s = QStringLiteral("записано и проверено");
                    else
                        s = QStringLiteral("записано, но читается иначе: %1").arg(shown(got));
                    break;
                }
            }
        }
    }
    return out;
}

QString stopped_text(const RestoreOutcome &o) {
    if (o.refused_label.isEmpty())
        return QStringLiteral("Запись отменена. Записано полей: %1; остальные не отправлены.")
            .arg(o.fields_written);
    return QStringLiteral(
               "Прибор не принял значение поля \"%1\". Запись остановлена.\nЗаписано полей: "
               "%2; остальные не отправлены. Подробности в таблице.")
        .arg(o.refused_label)
        .arg(o.fields_written);
}

}  // namespace configuration
