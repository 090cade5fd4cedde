// Instrument simulator: a Modbus RTU slave of the flowmeter on a
// pseudo-terminal. Tests drive it directly; the demo program wraps it.
#pragma once

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "archives.h"
#include "rtu.h"

namespace sim {

// One request as the simulator received it (well-formed frames for its
// address and broadcasts only). `address` is the six-digit form: 3xxxxx
// for function 4, 4xxxxx for functions 3, 6 and 16 (register number + 1);
// 0 otherwise.
struct Request {
    uint8_t function = 0;
    int address = 0;
    uint16_t count = 0;
    std::vector<uint16_t> values;  // values written (functions 6 and 16)
    std::vector<uint8_t> frame;    // the whole frame, CRC included
};

// The silence of 3.5 characters that ends an RTU frame; above 19200 bit/s
// the serial line rules fix it at 1.75 ms.
constexpr double frame_gap_seconds(int baud) {
    return baud <= 0 ? 0 : baud > 19200 ? 1.75e-3 : 3.5 * 10 / baud;
}

enum class Fault {
    Silence,           // read the request, answer nothing
    BadCrc,            // answer with the last CRC byte flipped
    Exception,         // answer with exception code 4 (device failure)
    Garbage,           // send a few stray bytes before the answer
    Partial,           // send only the first half of the answer
    WrongAddress,      // answer as another device (valid CRC)
    BadCount,          // a byte count one more than the data that follows (valid CRC)
    Trailing,          // send a few stray bytes right after the answer
    WrongTransaction,  // Modbus TCP only: answer with another transaction identifier
    WrongProtocol,     // Modbus TCP only: a protocol identifier other than 0
    BadLength,         // Modbus TCP only: a length one more than the frame, a byte padding it
    StaleTransaction,  // Modbus TCP only: the answer of an earlier transaction comes first
};

// How requests come over a TCP connection: RTU frames as a serial device
// server passes them on, or Modbus TCP with the MBAP header.
enum class TcpFraming { Rtu, Mbap };

struct Options {
    uint8_t address = 1;
    int channels = 4;
    int device_kind = 0;    // holding 400079
    int configuration = 0;  // input 300028
    bool ticking = true;    // live values move and the clock runs
    // The request log grows with every request: a benchmark that measures
    // the memory of the program beside it turns it off.
    bool keep_log = true;
    // The line speed the instrument listens at, one of baud_rates: a
    // request sent at another speed is noise to it and goes unanswered and
    // unlogged. 0: any speed (a pty carries bytes at every speed).
    int line_speed = 0;
    // Logs frames for other addresses too (address 0 in the entry): a
    // search over addresses shows on the log as it goes.
    bool log_every_frame = false;
};

// The speeds of the baud rate register 400002, by its code.
inline constexpr int baud_rates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
// The code of `baud` in 400002, or -1.
constexpr int baud_code(int baud) {
    for (int i = 0; i < int(std::size(baud_rates)); ++i)
        if (baud_rates[i] == baud) return i;
    return -1;
}

class Simulator {
public:
    explicit Simulator(Options options = {});
    ~Simulator();
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    // Opens the pty and starts serving. False with errno set on failure.
    // The simulator keeps the slave side open itself, so clients may close
    // and reopen the port at will.
    bool start();
    // Ends serving at once, also during a delayed answer; idempotent.
    void stop();
    // Path of the slave side, e.g. /dev/pts/3: the port to connect to.
    std::string port() const;
    // Also serves one TCP client at a time on `port` (0: any free port) of
    // `bind_address`, as a gateway in front of the instrument would; a new
    // client takes the place of the one before. Call before start(). False
    // with errno set when it cannot listen there.
    bool listen_tcp(int port, TcpFraming framing, const std::string &bind_address = "127.0.0.1");
    // The TCP port listened at; 0 when none.
    int tcp_port() const;
    // How many TCP clients have connected since start.
    int tcp_clients() const;
    // Closes the TCP client's connection now, as a gateway that drops an
    // idle client.
    void drop_client();

    // Another instrument on the same line, answering at `address`, made with
    // the same options otherwise: its own registers, identification and
    // archives. False when one answers there already. Faults, delays and
    // the request log are the line's, for every instrument on it.
    bool add_instrument(uint8_t address);
    // The instrument the calls below (registers, identification, address,
    // archives) act on from now on, by the address it answers at; false
    // when none does. At start: the first.
    bool choose(uint8_t address);

    // Registers by six-digit address (3xxxxx input, 4xxxxx holding).
    // Writes outside the map are ignored and reads there give 0. These
    // calls set state only: command registers act on writes from the line.
    // A flow rate set while ticking becomes the value it varies around.
    void set(int address, uint16_t value);
    uint16_t get(int address) const;
    void set_u32(int address, uint32_t value);  // high word at `address`
    uint32_t get_u32(int address) const;
    void set_float(int address, float value);  // high word at `address`
    float get_float(int address) const;
    bool in_map(int address) const;

    // The 18 identification characters (cp1251 bytes) and the extra data
    // byte that follows them in the function-17 answer.
    // Longer texts are cut, shorter ones padded with blanks. At start:
    // "ДИС-7xxK зав.12345".
    void set_identification(const std::string &cp1251, uint8_t run_indicator = 0xFF);
    // The address the device answers at (also held in 400001). A write of
    // 400001 (1-247) from the line moves the device there once its answer
    // has gone out from the old address.
    void set_device_address(uint8_t address);
    // A second instrument on the same line at `address`: a copy of this one
    // as it is now (registers, archives, identification) that answers at its
    // own address. The calls here go on setting this one only.
    void add_copy_at(uint8_t address);
    // The line speed it listens at (Options::line_speed; also held as the
    // code in 400002). A write of 400002 from the line moves a device that
    // listens at one speed to the new one after its answer; one that
    // listens at any speed only stores it.
    void set_line_speed(int baud);
    int line_speed() const;

    // Archives (archives.h names them and builds their records). A record
    // payload is what follows the reply's byte count; one shorter than the
    // archive's layout is padded with zeros. `key` is, for the by-time
    // archives 0-5, any time within the record's period (seconds since
    // 01/01/70 of the instrument's clock: the record answers every request
    // for that period), and for the by-number archives 6-16 the record
    // number.
    void set_archive_record(int archive, int key, std::vector<uint8_t> payload);
    void remove_archive_record(int archive, int key);
    // The payload answered for `key` now; empty when the device has none.
    std::vector<uint8_t> archive_record(int archive, int key) const;
    // Leaves the archive without any record.
    void clear_archive(int archive);
    // Plausible records in every archive (done at construction): periodic
    // archives hold every completed period back over their depth from the
    // clock; by-number archives hold a few hundred records with gaps.
    void fill_default_archives();

    // Faults for the next `count` requests to this device (-1: until
    // cleared, 0: off). Several faults may be active at once.
    void inject(Fault fault, int count = 1);
    // The same, counting only requests to this six-digit register address.
    void inject_at(int address, Fault fault, int count = 1);
    // The same, counting only identification requests (function 17).
    void inject_identification(Fault fault, int count = 1);
    // The same, counting only the writes (functions 6 and 16), or only the
    // reads, of this address. A silent write is still carried out: its
    // answer is what goes missing.
    void inject_write_at(int address, Fault fault, int count = 1);
    void inject_read_at(int address, Fault fault, int count = 1);
    void clear_faults();
    // The TCP client's connection is closed in place of an answer once
    // `answers` more answers have gone to it (-1: never). `for_good`: every
    // later client is closed as soon as it connects.
    void hang_up_after(int answers, bool for_good = false);
    // The next `count` answers (-1: all until cleared, 0: none) go out in
    // two writes: their first `first_bytes` (0: half of them), then the rest
    // `gap_ms` later, as a gateway that writes the header and the body of a
    // reply apart, or a line that stalls within a frame.
    void split_answers(int first_bytes, int gap_ms, int count = -1);
    // As a Modbus TCP gateway, answer a request for another unit with
    // exception 0x0B (the target failed to respond) after `wait_ms`, its own
    // wait for the instrument; -1 (at start): no answer, as a transparent
    // line.
    void answer_absent_units(int wait_ms);
    // Extra delay before each answer, milliseconds.
    void set_delay_ms(int ms);
    // The answers to the next `count` requests to this device come `ms`
    // late, on top of any delay. The device meanwhile takes further
    // requests and answers them in order once the late answer is out.
    void answer_late(int ms, int count = 1);
    // Emulate the line at this baud rate (0: as fast as the pty goes): each
    // frame takes bytes * 10 / baud seconds, and a slave answers only after
    // the silence that ends the request (frame_gap_seconds), so the answer
    // goes out at the arrival of the request's first byte plus the time of
    // both frames and that silence (plus the extra delay).
    void set_baud(int baud);
    // Stop live values from moving, so tests read stable values.
    void set_ticking(bool on);

    std::vector<Request> log() const;
    void clear_log();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace sim
