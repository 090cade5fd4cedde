// The archive read worker: one function-65 request per record. Replies are
// kept as they came, in chunks that the table and the export list share.
#pragma once

#include <QObject>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "core/archive_plan.h"
#include "core/archive_records.h"
#include "engine/handover.h"

// The export lists, one per record table: the chunks of a read, whose
// records marked `stored` are exported. `lock` is held only to append a
// chunk or copy a list, never across a request, so a save during a read
// never waits for the line.
struct ArchiveStore {
    std::mutex lock;
    std::array<RecordChunks, 7> lists;
    // The record number of each list's first row when it was read by number.
    std::array<int64_t, 7> first_numbers{};
    RecordChunks &list(Table table) { return lists[size_t(table)]; }
};

class ArchiveReadWorker : public QObject {
    Q_OBJECT
public:
    // What the GUI thread shows, in the order the worker produced it. Each
    // call names the panel the read was started from.
    struct View {
        std::function<void(int panel)> clear_table;
        std::function<void(int panel, RecordChunks rows)> add_rows;
        std::function<void(int panel, const QString &text)> progress;
        std::function<void(int panel)> idle;  // "Прочитать" on, "Отмена" off
        std::function<void(const QString &title, const QString &text)> error;
    };

    ArchiveReadWorker(ArchiveStore &store, View view, QObject *parent = nullptr);
    // Waits for the request in progress; nothing is shown after it.
    ~ArchiveReadWorker() override;

    // GUI thread. Starts a read of `tab` with the inputs taken at the press.
    void start(SubTab tab, ReadInputs inputs, int panel);
    // "Отмена": the request in progress completes, no further one is sent.
    void cancel();
    // Cancels as "Отмена" does, and the read no longer follows a later
    // press: used when its panel goes away.
    void abandon();
    // A worker is alive (also a cancelled one finishing its request).
    bool running() const { return workers_.load() > 0; }

private:
    struct Job {
        SubTab tab;
        ReadInputs inputs;
        int panel;
        uint64_t id;
    };
    struct Update {
        enum Kind : uint8_t { clear, records, progress, idle, error } kind;
        int panel;
        std::shared_ptr<const RecordChunk> rows;
        QString text;
    };

    void th_read_process_archive_settings(const Job &job);
    void readarchive(const Job &job, const ReadPlan &plan);
    // One reply: its record joins the chunk being filled, which is handed
    // on once it is big or old enough. Called under the tab's mutex.
    void print_archive_line(const Job &job, std::span<const uint8_t> reply, int archive,
                            int number_entry);
    // Hands the chunk being filled to the export list and the panel.
    void seal(const Job &job, Table table);
    bool stopped(const Job &job) const;
    // Leaving the "Архивы" tab cancels as "Отмена" does.
    void cancel_from_worker(const Job &job);
    void post(Update update);
    // GUI thread: rows and progress texts wait here until the delivery
    // ends or another kind of update comes, and go to the view together.
    void take(Update &update);
    void flush();

    ArchiveStore &store_;
    View view_;
    // Worker only: the chunk being filled and when the last one went.
    std::shared_ptr<RecordChunk> filling_;
    std::chrono::steady_clock::time_point sealed_at_;
    std::thread worker_;
    std::atomic<int> workers_{0};
    std::atomic<uint64_t> current_{0};  // the read that buttons and flag belong to
    std::atomic<bool> closing_{false};
    // The tab's mutex, held by the worker for each request.
    std::mutex lock_;
    // Orders the flag writes of the press, the cancel and the worker's end.
    std::mutex flag_mutex_;

    Handover handover_;
    // GUI thread only.
    RecordChunks rows_;
    int rows_panel_ = -1;
    QString progress_;
    int progress_panel_ = -1;
};
