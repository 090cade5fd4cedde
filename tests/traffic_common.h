// What the traffic log and the simulator's request log must agree on.
#pragma once

#include <QTest>
#include <vector>

#include "line/traffic_log.h"
#include "simulator.h"

// The entries of the log that put a request on the line, oldest first.
inline std::vector<traffic::Entry> line_entries() {
    std::vector<traffic::Entry> out;
    for (const auto &e : traffic::log().since(0, traffic::log().capacity()))
        if (e.op != traffic::Op::build_server && e.op != traffic::Op::close_connection)
            out.push_back(e);
    return out;
}

inline int function_of(traffic::Op op) {
    using traffic::Op;
    switch (op) {
        case Op::read_discrete_output_type:
        case Op::read_discrete_output_type32:
        case Op::read_reg_entry:
            return 3;
        case Op::read_discrete_input:
        case Op::read_discrete_input32:
        case Op::read_reg_entry_input:
        case Op::read_discrete_input64:
            return 4;
        case Op::write_discrete_output_type:
            return 6;
        case Op::write_discrete_output_type32:
        case Op::write_reg_entry:
            return 16;
        case Op::identification:
            return 17;
        default:
            return -1;
    }
}

// Registers a register operation reads or writes.
inline int count_of(traffic::Op op) {
    using traffic::Op;
    switch (op) {
        case Op::read_discrete_output_type:
        case Op::read_discrete_input:
        case Op::write_discrete_output_type:
            return 1;
        case Op::read_discrete_input64:
            return 4;
        default:
            return 2;
    }
}

// One entry per request, in the same order, with the same function,
// address, register count and written values. With frames, the request
// frame is the one the simulator received.
inline void compare_with_simulator(const std::vector<traffic::Entry> &entries,
                                   const std::vector<sim::Request> &requests, bool frames) {
    QCOMPARE(entries.size(), requests.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto &e = entries[i];
        const auto &r = requests[i];
        QCOMPARE(function_of(e.op), int(r.function));
        if (r.function == 17) {
            QCOMPARE(e.address, int(r.frame[0]));
        } else {
            QCOMPARE(e.address, r.address);
            if (r.function != 6) QCOMPARE(int(r.count), count_of(e.op));
            if (!r.values.empty()) {
                QCOMPARE(size_t(e.value_count), r.values.size());
                for (size_t v = 0; v < r.values.size(); ++v) QCOMPARE(e.values[v], r.values[v]);
            }
        }
        if (frames || r.function == 17) {
            QCOMPARE(std::vector<uint8_t>(e.request.begin(), e.request.begin() + e.request_len),
                     r.frame);
        } else {
            QCOMPARE(int(e.request_len), 0);
            QCOMPARE(int(e.reply_len), 0);
        }
    }
}
