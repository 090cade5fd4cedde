#include "tabs/archives/archive_worker.h"

#include <algorithm>

#include "core/messages.h"
#include "line/archive_read.h"
#include "line/config.h"
#include "line/traffic_log.h"

namespace {
constexpr int archives_tab = 3;
constexpr int delivery_interval_ms = 100;
// A chunk goes on at this size or age, whichever comes first: big enough
// that its own cost per row is small, soon enough that a slow line still
// shows its rows as they come.
constexpr size_t chunk_rows = 512;
constexpr auto chunk_age = std::chrono::milliseconds(delivery_interval_ms);

// Room for a whole chunk at once: growing by doubling would leave the freed
// smaller blocks scattered between the kept ones.
std::shared_ptr<RecordChunk> new_chunk() {
    auto chunk = std::make_shared<RecordChunk>();
    chunk->records.reserve(chunk_rows);
    return chunk;
}
}  // namespace

ArchiveReadWorker::ArchiveReadWorker(ArchiveStore &store, View view, QObject *parent)
    : QObject(parent), store_(store), view_(std::move(view)), handover_(delivery_interval_ms) {
    handover_.on_delivered([this] { flush(); });
}

ArchiveReadWorker::~ArchiveReadWorker() {
    closing_ = true;
    if (worker_.joinable()) worker_.join();
}

void ArchiveReadWorker::start(SubTab tab, ReadInputs inputs, int panel) {
    // The worker owns its texts outright: a copy sharing the fields' buffers
    // would be released on the worker and freed later by the GUI thread.
    for (QString *text : {&inputs.from, &inputs.to, &inputs.period, &inputs.first, &inputs.count})
        text->detach();
    Job job{tab, std::move(inputs), panel, 0};
    {
        std::lock_guard guard(flag_mutex_);
        config::flag_stop_read_arch = 0;
        job.id = ++current_;
    }
    ++workers_;
    // A cancelled read may still be finishing its request: the new worker
    // waits for it, so two reads never share the line or the lists.
    worker_ = std::thread([this, previous = std::move(worker_), job]() mutable {
        if (previous.joinable()) previous.join();
        const traffic::Origin origin(archives_tab);
        th_read_process_archive_settings(job);
        --workers_;
    });
}

void ArchiveReadWorker::cancel() {
    std::lock_guard guard(flag_mutex_);
    config::flag_stop_read_arch = 1;
}

void ArchiveReadWorker::abandon() {
    std::lock_guard guard(flag_mutex_);
    config::flag_stop_read_arch = 1;
    ++current_;
}

bool ArchiveReadWorker::stopped(const Job &job) const {
    return closing_.load() || config::flag_stop_read_arch.load() == 1 || current_.load() != job.id;
}

void ArchiveReadWorker::cancel_from_worker(const Job &job) {
    {
        std::lock_guard guard(flag_mutex_);
        if (current_.load() == job.id) config::flag_stop_read_arch = 1;
    }
    post({Update::idle, job.panel, {}, {}});
}

void ArchiveReadWorker::th_read_process_archive_settings(const Job &job) {
    if (config::tab_num.load() != archives_tab) return cancel_from_worker(job);
    if (stopped(job)) return;
    // Input is checked before anything is cleared: a refused read keeps
    // the rows already read, on screen and for the export.
    const PlanResult result = plan_read(job.tab, job.inputs);
    if (!result.plan) {
        post({Update::error, job.panel, {}, result.error});
        post({Update::idle, job.panel, {}, {}});
        return;
    }
    const Table table = table_of(read_params(job.tab).archive);
    {
        std::lock_guard guard(store_.lock);
        store_.list(table).clear();
        store_.first_numbers[size_t(table)] = result.plan->start;
        // The free-period read also forgets the doser rows.
        if (table == Table::free_period) store_.list(Table::doser).clear();
    }
    post({Update::clear, job.panel, {}, {}});
    readarchive(job, *result.plan);
    std::lock_guard guard(flag_mutex_);
    if (current_.load() == job.id) config::flag_stop_read_arch = 0;
}

void ArchiveReadWorker::readarchive(const Job &job, const ReadPlan &plan) {
    const Table table = table_of(plan.archive);
    filling_ = new_chunk();
    sealed_at_ = std::chrono::steady_clock::now();
    // Whatever ends the read, the records read so far are kept.
    int number_entry = 1;
    bool left_tab = false;
    int64_t absent = 0;
    std::chrono::steady_clock::time_point progress_at;
    ArchiveReadHooks hooks;
    hooks.hold = &lock_;
    hooks.before = [&](int64_t i) {
        if (config::tab_num.load() != archives_tab) return !(left_tab = true);
        if (stopped(job)) return false;
        // The window shows one progress text per delivery: a text for every
        // request of a fast read would only be made and thrown away.
        const auto now = std::chrono::steady_clock::now();
        if (i == 0 || now - progress_at >= chunk_age) {
            progress_at = now;
            post({Update::progress, job.panel, {}, progress_text(i, plan.requests)});
        }
        return true;
    };
    hooks.record = [&](int64_t, std::span<const uint8_t> reply) {
        absent += archive_line_absent(reply, plan.archive) ? 1 : 0;
        print_archive_line(job, reply, plan.archive, number_entry++);
    };
    const ArchiveReadEnd end = read_archive_requests(plan, 0, plan.requests, hooks);
    seal(job, table);
    // The last rows are shown at once, whatever ended the read.
    handover_.hurry();
    if (left_tab) return cancel_from_worker(job);
    if (end.kind == ArchiveReadEnd::stopped) return;
    if (end.kind == ArchiveReadEnd::failed)
        post({Update::error,
              job.panel,
              {},
              config::return_code.load() == config::closed_by_peer ? msg::closed_by_peer
                                                                   : msg::archive_read_failed});
    else
        post({Update::progress, job.panel, {}, progress_done_text(number_entry - 1, absent)});
    post({Update::idle, job.panel, {}, {}});
}

void ArchiveReadWorker::print_archive_line(const Job &job, std::span<const uint8_t> reply,
                                           int archive, int number_entry) {
    filling_->records.push_back(ArchiveRecord::of(reply, archive, number_entry));
    if (filling_->records.size() >= chunk_rows ||
        std::chrono::steady_clock::now() - sealed_at_ >= chunk_age)
        seal(job, table_of(archive));
}

void ArchiveReadWorker::seal(const Job &job, Table table) {
    sealed_at_ = std::chrono::steady_clock::now();
    if (filling_->records.empty()) return;
    filling_->records.shrink_to_fit();
    filling_->measure();
    std::shared_ptr<const RecordChunk> chunk = std::exchange(filling_, new_chunk());
    {
        std::lock_guard guard(store_.lock);
        store_.list(table).push_back(chunk);
    }
    post({Update::records, job.panel, std::move(chunk), {}});
}

void ArchiveReadWorker::post(Update update) {
    // A fast read would otherwise have the GUI thread repaint after every
    // record; the end of a read is shown at once.
    const bool urgent = update.kind == Update::idle || update.kind == Update::error;
    handover_.post([this, u = std::move(update)]() mutable { take(u); },
                   urgent ? Handover::Urgency::now : Handover::Urgency::routine);
}

void ArchiveReadWorker::flush() {
    if (!rows_.empty()) view_.add_rows(rows_panel_, std::exchange(rows_, {}));
    if (progress_panel_ >= 0) view_.progress(std::exchange(progress_panel_, -1), progress_);
}

void ArchiveReadWorker::take(Update &u) {
    switch (u.kind) {
        case Update::records:
            if (!rows_.empty() && rows_panel_ != u.panel) flush();
            rows_panel_ = u.panel;
            rows_.push_back(std::move(u.rows));
            break;
        case Update::progress:
            if (progress_panel_ >= 0 && progress_panel_ != u.panel) flush();
            progress_panel_ = u.panel;
            progress_ = u.text;
            break;
        case Update::clear:
            flush();
            view_.clear_table(u.panel);
            break;
        case Update::idle:
            flush();
            view_.idle(u.panel);
            break;
        case Update::error:
            flush();
            view_.error(read_error_title, u.text);
            break;
    }
}
