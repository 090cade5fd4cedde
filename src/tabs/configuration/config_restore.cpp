/*
 * Carries out a restore plan: reads the whole instrument, sends the sequences whose values differ,
 * and reads everything again to verify them. The first failed write stops the sending, and no
 * verification read follows it. Each sequence gets one fate while writing, and a last pass turns
 * fates and read-back values into a status for each planned entry. Entries outside the sequences
 * keep the reason the plan gave. stopped_text puts the outcome of a stopped run into words.
 */
#include "tabs/configuration/config_restore.h"

#include <algorithm>

namespace configuration {

namespace {

// Also a marker: run_restore compares a status with this text to count unverified fields, so it
// may be assigned only where the read-back matched.
const QString verified = QStringLiteral("записано и проверено");

// Whether `have`, as read, holds what `w` sends: the words, not the texts,
// so "1.0" in a file and "1.00000" on the instrument are the same value.
bool holds(const Entry *have, const PlannedWrite &w) {
    if (!have || have->state == State::failed) return false;
    // A discrete write sends one word, any other two. The size test must come before std::equal,
    // which takes its length from the words read.
    const size_t n = w.op == WriteOp::discrete ? 1 : 2;
    return have->words.size() == n &&
           std::equal(have->words.begin(), have->words.end(), w.words.begin());
}

// One differing field is enough, and the sequence is then sent whole, matching fields included. A
// field that could not be read counts as different.
bool differs(const PlannedSequence &seq, const Index &now) {
    for (size_t j = 0; j < seq.writes.size(); ++j) {
        // Only tab, channel and address are filled in, to serve as the key for the lookup.
        Entry like;
        like.tab = QString::fromUtf8(seq.unit.block->tab);
        like.channel = seq.unit.channel;
        like.address = seq.writes[j].address;
        if (!holds(now.find(like), seq.writes[j])) return true;
    }
    return false;
}

// After a write that went unanswered: what the instrument holds now.
QString read_back(const Snapshot &file, int entry, const PlannedWrite &w, RestoreOutcome &out) {
    const auto at = locate(file.entries[size_t(entry)]);
    const Entry now = at ? read_field(at->unit, at->id) : Entry{};
    // Without an answer to the read either, nothing can be said of the value, and the field is not
    // counted as written.
    if (now.state == State::failed) {
        out.failure = RestoreOutcome::Failure::unknown;
        return QStringLiteral("неизвестно: прибор не ответил ни на запись, ни на чтение");
    }
    if (holds(&now, w)) {
        out.failure = RestoreOutcome::Failure::unanswered_taken;
        // Adds the field itself to the count; the writes before it in the sequence were added by
        // run_restore.
        ++out.fields_written;
        return QStringLiteral("записано: ответа на запись не было, прибор содержит новое значение");
    }
    out.failure = RestoreOutcome::Failure::unanswered_not_taken;
    return QStringLiteral("не записано: ответа на запись не было, в приборе %1").arg(shown(&now));
}

}  // namespace

RestoreOutcome run_restore(const Snapshot &file, const RestorePlan &plan, int count,
                           const std::function<bool()> &cancelled,
                           const std::function<void(Progress)> &step) {
    RestoreOutcome out;
    // Starts from the plan's reasons, so file and plan must belong together: the entry numbers in
    // the plan index this list.
    out.status = plan.never;
    const std::vector<Unit> all = units(count);
    std::vector<Entry> before;
    // Nothing is sent unless this read completes, because it decides which sequences are needed.
    if (const ReadEnd end = read_units(all, before, cancelled, step); end != ReadEnd::complete) {
        out.stopped = true;
        out.silent = end == ReadEnd::silent;
        // Only entries without a reason from the plan get this one.
        for (QString &s : out.status)
            if (s.isEmpty())
                s = out.silent ? QStringLiteral("не записано: прибор не отвечает")
                               : QStringLiteral("не записано: отменено до записи");
        return out;
    }
    const Index before_index(before);
    enum class Fate { same, written, failed, after_stop };
    std::vector<Fate> fate(plan.sequences.size(), Fate::same);
    for (size_t k = 0; k < plan.sequences.size(); ++k) {
        const PlannedSequence &seq = plan.sequences[k];
        if (out.stopped) {
            // After a stop, sequences that already match still report the same value; only those
            // that would have been sent are marked.
            if (differs(seq, before_index)) fate[k] = Fate::after_stop;
            continue;
        }
        if (!differs(seq, before_index)) continue;
        // Gives the position of the write that failed, or a negative number when all went through.
        const int failed = run_writes(seq.writes);
        if (failed < 0) {
            fate[k] = Fate::written;
            ++out.sequences_written;
            out.fields_written += int(seq.writes.size());
            continue;
        }
        fate[k] = Fate::failed;
        out.stopped = true;
        // The position is also the number of writes before it: 2 means writes 0 and 1 went
        // through.
        out.fields_written += failed;
        // Taken before read_back, whose own read would replace the last traffic result.
        const bool no_answer = !cancelled() && unanswered();
        if (!cancelled()) out.refused_label = QString::fromUtf8(seq.writes[size_t(failed)].label);
        // A cancelled run leaves failure at none, which stopped_text words as a cancellation.
        if (!cancelled() && !no_answer) out.failure = RestoreOutcome::Failure::refused;
        // With four entries and failed = 2, entries 0 and 1 are written but unchecked, 2 gets its
        // own reason and 3 was not sent.
        for (size_t j = 0; j < seq.entries.size(); ++j) {
            QString &s = out.status[size_t(seq.entries[j])];
            if (int(j) < failed)
                s = QStringLiteral("записано, не проверено: запись остановлена");
            else if (int(j) > failed)
                s = QStringLiteral("не записано: запись остановлена");
            else if (cancelled())
                s = QStringLiteral("не записано: отменено");
            else if (no_answer)
                s = read_back(file, seq.entries[j], seq.writes[j], out);
            else
                s = QStringLiteral("не записано: прибор не принял значение");
        }
    }
    std::vector<Entry> after;
    // A stopped restore reads nothing more: the line may be gone.
    ReadEnd checked = ReadEnd::cancelled;
    // Ending this read early does not set stopped, as all writes are done by then; it shows in the
    // statuses and in unverified.
    if (!out.stopped) checked = read_units(all, after, cancelled, step);
    const Index after_index(after);
    for (size_t k = 0; k < plan.sequences.size(); ++k) {
        const PlannedSequence &seq = plan.sequences[k];
        for (size_t j = 0; j < seq.entries.size(); ++j) {
            QString &s = out.status[size_t(seq.entries[j])];
            switch (fate[k]) {
                case Fate::same:
                    s = QStringLiteral("не записано: в приборе то же значение");
                    break;
                case Fate::after_stop:
                    s = QStringLiteral("не записано: запись остановлена");
                    break;
                // The statuses were set when the write failed and must stay.
                case Fate::failed:
                    break;
                case Fate::written: {
                    const Entry *got = after_index.find(file.entries[size_t(seq.entries[j])]);
                    // The value is tested before the cancellation, so fields read back before the
                    // check was cancelled still count as verified.
                    if (out.stopped)
                        s = QStringLiteral("записано, не проверено: запись остановлена");
                    else if (holds(got, seq.writes[j]))
                        s = verified;
                    else if (got && got->state != State::failed)
                        s = QStringLiteral("записано, но читается иначе: %1").arg(shown(got));
                    else if (checked == ReadEnd::cancelled)
                        s = QStringLiteral("записано, не проверено: проверка отменена");
                    else
                        s = QStringLiteral("записано, при проверке не прочитано");
                    break;
                }
            }
            // Covers completed sequences only; what a failed sequence wrote before its stop is
            // told in the statuses alone.
            if (fate[k] == Fate::written && s != verified) ++out.unverified;
        }
    }
    return out;
}

QString stopped_text(const RestoreOutcome &o) {
    // Silence is tested first, because it leaves failure at none and would otherwise read as a
    // cancellation.
    if (o.silent) return silent_text() + QStringLiteral("\nНичего не записано.");
    QString head;
    switch (o.failure) {
        case RestoreOutcome::Failure::none:
            return QStringLiteral("Запись отменена. Записано полей: %1; остальные не отправлены.")
                .arg(o.fields_written);
        case RestoreOutcome::Failure::refused:
            head = QStringLiteral("Прибор не принял значение поля \"%1\".");
            break;
        case RestoreOutcome::Failure::unanswered_taken:
            head = QStringLiteral(
                "Прибор не ответил на запись поля \"%1\"; при чтении в нём новое значение.");
            break;
        case RestoreOutcome::Failure::unanswered_not_taken:
            head = QStringLiteral(
                "Прибор не ответил на запись поля \"%1\"; при чтении в нём прежнее значение.");
            break;
        case RestoreOutcome::Failure::unknown:
            head = QStringLiteral(
                "Прибор не ответил на запись поля \"%1\" и не прочитан: записано ли оно, "
                "неизвестно.");
            break;
    }
    // Both parts use %1, so each is filled in before they are joined.
    return head.arg(o.refused_label) +
           QStringLiteral(
               " Запись остановлена.\nЗаписано полей: %1; остальные не отправлены. "
               "Подробности в таблице.")
               .arg(o.fields_written);
}

}  // namespace configuration
