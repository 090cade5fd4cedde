// The search for an instrument whose address or speed is unknown: the
// connect's probe at every address of a range, at one speed or several,
// with a short wait of its own and one attempt. Worker side only: nothing
// here touches a widget, and nothing but reads goes on the line.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

#include "line/link_open.h"

struct SearchRequest {
    QByteArray port;
    // Over TCP: the kind, host and port; its bauds then {0}.
    LinkSettings link;
    std::vector<int> bauds;
    int first = 1, last = 247;
    double wait = 0.1;  // seconds beyond the frames' own time on the wire
    TimeSplit byte{0, 20000};
    bool stop_at_first = false;
};

struct FoundDevice {
    int address;
    int baud;
    char parity;
    QString identification;
};

// Where the search is: the probe about to go out and how many went before.
struct SearchStep {
    int address, baud;
    int done, total;
};

struct SearchHooks {
    std::function<bool()> cancelled;
    std::function<void(const SearchStep &)> step;
    std::function<void(const FoundDevice &)> found;
};

struct SearchResult {
    QString failure;  // the port could not be opened: the connect's text
    std::vector<FoundDevice> found;
    bool cancelled = false;
};

// Leaves the link closed.
SearchResult search_devices(const SearchRequest &request, const SearchHooks &hooks);

// The response wait the library gets for one probe at `baud`: the
// search's wait after the request has had its time on the wire and the
// silence before an answer.
double probe_wait_seconds(int baud, double wait);
// What a silent address may cost at most: the same.
double address_limit_seconds(int baud, double wait);
// What the rest of the search may cost at most, from the probe `step`
// announces on: each remaining speed at its own limit.
double seconds_left(const SearchRequest &request, const SearchStep &step);
// The speeds in the order a search tries them: the factory speed, then the
// others from the fastest down, as most instruments are found sooner so.
std::vector<int> search_order(std::vector<int> bauds);
