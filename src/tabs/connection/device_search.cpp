#include "tabs/connection/device_search.h"

#include <algorithm>

#include "line/access.h"
#include "line/config.h"

namespace {

// The probe reads one holding register: request 8 bytes.
constexpr int probe_request_bytes = 8;
// Identification: request 4 bytes, answer up to 24.
constexpr int id_request_bytes = 4, id_answer_bytes = 24;
// The speed an instrument leaves the factory with.
constexpr int factory_baud = 19200;
// The connect's probe: the address the instrument holds (400001).
constexpr int probe_register = 400001;

// Over TCP (baud 0) the gateway's line is its own: the wait alone.
double wire_seconds(int bytes, int baud) {
    return baud > 0 ? bytes * 10.0 / baud : 0;
}

// The 3.5-character silence before a slave answers; fixed above 19200.
double gap_seconds(int baud) {
    return baud <= 0 ? 0 : baud > 19200 ? 1.75e-3 : 35.0 / baud;
}

// Over Modbus TCP the gateway answers for every unit it serves, an absent
// one with exception 0x0B once its own wait for the instrument is over: a
// probe waits for that answer, up to the connection's response wait.
double wait_at_address(const SearchRequest &request) {
    if (request.link.kind != LineKind::modbus_tcp) return request.wait;
    return std::max(request.wait, double(micros_of(request.link.wait)) / 1e6);
}

}  // namespace

// The library's response wait ends at the answer's first byte; the rest of
// it comes within the byte wait. So a silent address costs the request's
// time on the wire, the silence before an answer, and the wait.
double probe_wait_seconds(int baud, double wait) {
    return wire_seconds(probe_request_bytes, baud) + gap_seconds(baud) + wait;
}

double address_limit_seconds(int baud, double wait) {
    return probe_wait_seconds(baud, wait);
}

double seconds_left(const SearchRequest &request, const SearchStep &step) {
    const int per_speed = request.last - request.first + 1;
    double left = 0;
    bool reached = false;
    for (int baud : request.bauds) {
        const double wait = wait_at_address(request);
        if (reached) {
            left += per_speed * address_limit_seconds(baud, wait);
        } else if (baud == step.baud) {
            reached = true;
            left += (request.last - step.address + 1) * address_limit_seconds(baud, wait);
        }
    }
    return left;
}

std::vector<int> search_order(std::vector<int> bauds) {
    std::sort(bauds.begin(), bauds.end(), [](int a, int b) {
        if ((a == factory_baud) != (b == factory_baud)) return a == factory_baud;
        return a > b;
    });
    return bauds;
}

SearchResult search_devices(const SearchRequest &request, const SearchHooks &hooks) {
    SearchResult result;
    const int per_speed = request.last - request.first + 1;
    const int total = per_speed * int(request.bauds.size());
    int done = 0;
    LinkSettings s = request.link;
    s.port = request.port;
    s.byte = request.byte;
    int last_address = request.first;
    for (int baud : request.bauds) {
        s.baud = baud;
        s.wait = split_time(probe_wait_seconds(baud, wait_at_address(request)));
        // One open a speed: the port or the gateway's connection is kept,
        // and each address after the first only points the link there.
        bool open = false;
        for (int address = request.first; address <= request.last; ++address, ++done) {
            if (hooks.cancelled && hooks.cancelled()) {
                result.cancelled = true;
                break;
            }
            if (hooks.step) hooks.step({address, baud, done, total});
            s.address = last_address = address;
            int opened = 0;
            if (!open || !retarget_link(address, s.wait)) {
                opened = open_link(s);
                open = opened == 0;
            }
            const auto probe = open ? read_discrete_connect(probe_register) : std::nullopt;
            if (opened != 0) {
                // The port itself fails: every other address would too.
                result.failure = port_failure_text(opened);
                if (result.failure.isEmpty())
                    result.failure = QStringLiteral("Соединение\nне установлено");
                break;
            }
            if (!probe || *probe == 0) continue;
            const double id_wait = wire_seconds(id_request_bytes + id_answer_bytes, baud) +
                                   gap_seconds(baud) + request.wait;
            const IdentificationResult id = identify(s, int64_t(id_wait * 1e6));
            const FoundDevice device{address, baud, link_parity,
                                     id.opened ? parse_answer(id.answer) : QString()};
            result.found.push_back(device);
            if (hooks.found) hooks.found(device);
            if (request.stop_at_first) break;
        }
        if (result.cancelled || !result.failure.isEmpty() ||
            (request.stop_at_first && !result.found.empty()))
            break;
    }
    close_link_now(last_address);
    return result;
}
