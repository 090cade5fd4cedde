/* Device link library: Modbus master operations on one link: a serial port
 * (RTU), or a TCP connection to a gateway (RTU frames passed on, or Modbus
 * TCP).
 *
 * Register operations take a buffer (element 0 first) and a zero-based
 * register number; a 32-bit value has its high word in element 0.
 * Every operation returns 0 on success and a non-zero value on failure;
 * every operation fails at once while no link is open.
 * Over RTU frames, after a request that failed (no answer, a refused
 * reply), its answer may still come. A retry of the same request goes out
 * as it is: a late answer to it answers the same question. Any other
 * request, and a retry after a reply cut short, first waits for the answer
 * to a probe (function 17, Report Slave ID, which no operation here uses)
 * and drops everything before it: the instrument answers in order, so it
 * is then done with every earlier request. Until the probe is answered each
 * operation costs one response wait and fails without sending its request,
 * or after three response waits when the line keeps talking. A whole frame
 * from the address that answers another function (an earlier request's,
 * maybe of another program) is passed over within the response wait. A
 * close does not wait for a probe.
 * Over Modbus TCP every reply must carry its request's transaction,
 * protocol 0, a length that agrees with its frame, its unit and function;
 * replies of other transactions are passed over within the response wait. */
#ifndef FLOW_LINK_MAIN_H
#define FLOW_LINK_MAIN_H

#include <stdint.h>

#if defined(__GNUC__)
#define FLOW_LINK_API __attribute__((visibility("default")))
#else
#define FLOW_LINK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the link, closing any link already held. Returns 0 when open,
 * -3 when the port exists but may not be opened, -4 when the path does not
 * exist or is no serial device, -1 on any other failure. */
FLOW_LINK_API int build_server(int address, const char *port, int baud, char parity,
                               uint32_t response_s, uint32_t response_us, uint32_t byte_s,
                               uint32_t byte_us);
/* Closes the link if one is open. Always returns 0. */
FLOW_LINK_API int close_connection(void);

/* Function 3, one / two holding registers. */
FLOW_LINK_API int read_discrete_output_type(uint16_t *buf, int reg);
FLOW_LINK_API int read_discrete_output_type32(uint16_t *buf, int reg);
FLOW_LINK_API int read_reg_entry(uint16_t *buf, int reg);
/* Function 4, one / two / four input registers. */
FLOW_LINK_API int read_discrete_input(uint16_t *buf, int reg);
FLOW_LINK_API int read_discrete_input32(uint16_t *buf, int reg);
FLOW_LINK_API int read_reg_entry_input(uint16_t *buf, int reg);
FLOW_LINK_API int read_discrete_input64(uint16_t *buf, int reg);
/* Function 6, one holding register. */
FLOW_LINK_API int write_discrete_output_type(uint16_t *buf, int reg);
/* Function 16, two holding registers. */
FLOW_LINK_API int write_discrete_output_type32(uint16_t *buf, int reg);
FLOW_LINK_API int write_reg_entry(uint16_t *buf, int reg);

/* Device clock: selector 0 date and time (432769), 1 change to winter time
 * (432771), 2 change to summer time (432773); two registers each.
 * Returns 0 when done, -1 on failure. */
FLOW_LINK_API int read_date(uint16_t *buf, int selector);
FLOW_LINK_API int write_date(uint16_t *buf, int selector);
/* Time-change mode, holding register 400065. Returns 0 or -1. */
FLOW_LINK_API int read_time_mode(uint16_t *buf);
FLOW_LINK_API int write_time_mode(uint16_t *buf);

/* One function-65 request for one archive record.
 * archive: 2 bytes, count: 2 bytes, selector: 6 bytes (mode 1, by time:
 * s, min, h, day, month, year) or 2 bytes (mode 0, record number).
 * answer receives the reply frame as received, CRC and exception replies
 * included, at most 51 bytes for archive 3 and 67 for the others; bytes
 * beyond the frame are left as they were. Returns -1 on no answer, a bad
 * CRC, a reply from another address or function, or a short frame;
 * otherwise the number of bytes copied. */
FLOW_LINK_API int read_archive(const uint8_t *archive, const uint8_t *count,
                               const uint8_t *selector, int mode, uint8_t *answer,
                               int device_address);

/* Optional traffic observer, not one of the fixed operations: a program
 * looks it up with dlsym and works without it.
 * Outcome of a transaction as the observer receives it. */
enum {
    FLOW_LINK_OK = 0,
    FLOW_LINK_NO_ANSWER = 1, /* silence, or a reply cut short */
    FLOW_LINK_BAD_CRC = 2,
    FLOW_LINK_EXCEPTION = 3, /* exception_code holds the device's code */
    FLOW_LINK_BAD_REPLY = 4, /* another address or function, a bad length */
    FLOW_LINK_FAILED = 5,    /* not open, or a failure the link cannot tell */
    FLOW_LINK_NOT_QUIET = 6, /* the line did not fall quiet after a failure: not sent */
    FLOW_LINK_CLOSED = 7     /* the other side closed the TCP connection */
};
/* Called on the calling thread once per register, clock or archive
 * operation, after it ended, with the request frame as sent (request_len 0
 * when none was) and the reply as it came (reply_len 0 when none came; a
 * refused register, identification or Modbus TCP reply as far as it was
 * read). Must not call back into the library. */
typedef void (*flow_link_observer)(void *user, const uint8_t *request, int request_len,
                                   const uint8_t *reply, int reply_len, int outcome,
                                   int exception_code);
/* Sets the observer (NULL: none). Any thread; takes effect with the next
 * operation. */
FLOW_LINK_API void set_traffic_observer(flow_link_observer observer, void *user);

/* Optional operations of the link over TCP, looked up with dlsym like the
 * observer. */
enum {
    FLOW_LINK_RTU_OVER_TCP = 1, /* RTU frames, CRC included, over the connection */
    FLOW_LINK_MODBUS_TCP = 2    /* MBAP header; the instrument is the unit identifier */
};
/* Opens a TCP link of `framing` to host (name, IPv4 or IPv6 address) at
 * tcp_port, closing any link already held; the waits as for build_server.
 * Returns 0 when open, -5 when the name does not resolve, -6 when the
 * connection is refused, -7 when there is no route to the host, -8 when it
 * did not connect within the connect timeout, -1 on any other failure.
 * When the other side closes the connection, the next operation connects
 * again once, before anything else, and tells the event observer. */
FLOW_LINK_API int build_server_tcp(int framing, int address, const char *host, int tcp_port,
                                   uint32_t response_s, uint32_t response_us, uint32_t byte_s,
                                   uint32_t byte_us);
/* 0 while a link is open (or closed by the other side and yet to be
 * connected again at the next operation), 1 when the other side closed the
 * TCP connection and connecting again failed (the link is then closed), -1
 * when none is open. */
FLOW_LINK_API int link_status(void);
/* The identification request (function 17) on an open TCP link. answer
 * receives the reply in RTU form (address, function, byte count, data,
 * CRC), at most capacity bytes. Returns the number of bytes copied, or -1.
 * On a serial link the program sends it itself: -1. */
FLOW_LINK_API int identify_device(uint8_t *answer, int capacity);

/* The deadline of the next TCP connects, name resolution included, in ms;
 * 0: the default, 3000. */
FLOW_LINK_API void set_connect_timeout(uint32_t timeout_ms);

/* Points the open link at another device address, with another response
 * wait, without opening it again: a search over addresses keeps its port or
 * connection. Returns 0, or -1 when no link is open or the address is out
 * of 0..247. */
FLOW_LINK_API int set_link_target(int address, uint32_t response_s, uint32_t response_us);

/* What the link does on its own, as an event observer receives it. */
enum {
    FLOW_LINK_RECONNECTED = 1 /* connected again to `where` (host:port);
                                 result as build_server_tcp's */
};
typedef void (*flow_link_event_observer)(void *user, int event, const char *where, int result);
/* Sets the event observer (NULL: none); called on the calling thread of the
 * operation during which the event happens, before that operation's traffic
 * observer call. Must not call back into the library. */
FLOW_LINK_API void set_link_event_observer(flow_link_event_observer observer, void *user);

#ifdef __cplusplus
}
#endif

#endif
