/*
 * Answers one request frame at a time on behalf of the instrument. The handler compares the
 * address, picks a helper by function code, and the helper returns either a full reply with its
 * CRC or an exception frame. Reads and writes work on the same register bank. A write is stored
 * first and then passed to the reaction code, which may start a dose, clear archives or note a new
 * address. The constructor must set the clock before it fills the archives, because their contents
 * end at the clock register.
 */
#include "device.h"

#include <algorithm>
#include <ctime>

#include "rtu.h"

namespace sim {

namespace {

// "ДИС-7xxK зав.12345" in cp1251.
const std::string kIdentification = "\xC4\xC8\xD1-7xxK \xE7\xE0\xE2.12345";

// Joins two bytes, high byte first: 0x01, 0x2C gives 300. There is no bounds check, so callers
// test the frame size before they call.
uint16_t word_at(const std::vector<uint8_t> &f, size_t i) {
    return uint16_t(f[i] << 8 | f[i + 1]);
}

// The computer's wall-clock time counted as if it were UTC: the instrument
// keeps local time and knows nothing of zones.
uint32_t wall_clock_now() {
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    // tm_gmtoff is the number of seconds east of UTC, so at UTC+3 the result runs 10800 ahead of
    // now.
    return uint32_t(now + local.tm_gmtoff);
}

// Last Sunday of a month at an hour, as the standard time changes fall.
uint32_t last_sunday(int year, int month, int hour) {
    const int64_t next =
        month == 12 ? days_from_civil(year + 1, 1, 1) : days_from_civil(year, month + 1, 1);
    int64_t day = next - 1;
    // Steps back from the last day of the month to a Sunday. 31/10/2024 is day 20027 and (20027 +
    // 4) % 7 is 4, which gives day 20023, Sunday 27/10; a month that ends on a Sunday steps back
    // by 0.
    day -= (day + 4) % 7;  // 01/01/70 was a Thursday
    return uint32_t(day * 86400 + hour * 3600);
}

}  // namespace

Device::Device(const Options &o) : address_(o.address), channels_(o.channels) {
    regs.set(reg::network_address, o.address);
    // A speed without a code leaves the register at the value it already had.
    if (baud_code(o.line_speed) >= 0) regs.set(reg::baud_code, uint16_t(baud_code(o.line_speed)));
    regs.set(reg::channel_count, uint16_t(o.channels));
    regs.set(reg::configuration, uint16_t(o.configuration));
    regs.set(reg::device_kind, uint16_t(o.device_kind));
    const uint32_t now = wall_clock_now();
    regs.set_u32(reg::clock, now);
    int y, m, d;
    civil_from_days(now / 86400, y, m, d);
    regs.set_u32(reg::winter_time, last_sunday(y, 10, 3));
    regs.set_u32(reg::summer_time, last_sunday(y, 3, 2));
    // Must run before the first tick, which overwrites these same registers with varied values.
    for (int k = 0; k < 4; ++k) flow_base_[k] = regs.get_float(reg::flow_rate + 2 * k);
    set_identification(kIdentification, 0xFF);
    fill_default_archives();
}

void Device::set_identification(const std::string &cp1251, uint8_t run_indicator) {
    // Cut or padded with spaces to exactly 18 bytes, because the identification reply declares a
    // fixed count of 19: this text plus the run indicator.
    identification_ = cp1251.substr(0, 18);
    identification_.resize(18, ' ');
    run_indicator_ = run_indicator;
}

void Device::set_address(uint8_t address) {
    address_ = address;
    regs.set(reg::network_address, address);
}

void Device::fill_default_archives() {
    archives.fill_default(clock());
    refresh_last_records();
}

int Device::free_period() const {
    return archive_period_seconds(regs.get(reg::archive_period));
}

void Device::refresh_last_records() {
    // Archives 0 to 3 each own a pair of registers, hence the step of 2.
    for (int a = 0; a < 4; ++a)
        regs.set_u32(reg::last_hour_record + 2 * a, archives.last_time(a, clock(), free_period()));
}

std::vector<uint8_t> Device::handle(const std::vector<uint8_t> &f, Request *logged, bool *for_us) {
    // Four bytes are the shortest frame: address, function and CRC. Shorter input is treated as
    // not addressed to this device, so f[1] below is always present.
    const bool broadcast = f.size() >= 4 && f[0] == 0;
    const bool ours = f.size() >= 4 && (f[0] == address_ || broadcast);
    if (for_us) *for_us = ours;
    if (!ours) return {};
    Request r;
    r.function = f[1];
    r.frame = f;
    std::vector<uint8_t> reply;
    switch (f[1]) {
        case 3:
            // Function 3 reads table 4 and function 4 reads table 3; the digit becomes the leading
            // figure of the register address.
            reply = read_registers(f, 4, r);
            break;
        case 4:
            reply = read_registers(f, 3, r);
            break;
        case 6:
            reply = write_single(f, r);
            break;
        case 16:
            reply = write_multiple(f, r);
            break;
        case 17:
            reply = identification();
            break;
        case 65:
            reply = archive_record(f, r);
            break;
        default:
            reply = exception_frame(address_, f[1], 1);
            break;
    }
    if (logged) *logged = std::move(r);
    // The request has already taken effect and been logged; just the answer is withheld.
    if (broadcast) reply.clear();
    // The answer to the write still comes from the old address.
    if (address_written_ != 0) address_ = uint8_t(std::exchange(address_written_, 0));
    return reply;
}

std::vector<uint8_t> Device::read_registers(const std::vector<uint8_t> &f, int table, Request &r) {
    if (f.size() != 8) return exception_frame(address_, f[1], 3);
    const int start = word_at(f, 2);
    // Addresses on the line count from zero, those of the register bank from one: start 0 in table
    // 4 is register 400001.
    r.address = table * 100000 + start + 1;
    r.count = word_at(f, 4);
    // 125 registers make 250 data bytes, which still fits the one-byte count.
    if (r.count < 1 || r.count > 125) return exception_frame(address_, f[1], 3);
    std::vector<uint8_t> reply{address_, f[1], uint8_t(2 * r.count)};
    for (int i = 0; i < r.count; ++i) {
        const int a = r.address + i;
        // One unmapped register refuses the whole read, and the partly built reply is discarded.
        if (start + i > 65535 || !regs.in_map(a)) return exception_frame(address_, f[1], 2);
        reply.push_back(regs.get(a) >> 8);
        reply.push_back(regs.get(a) & 0xFF);
    }
    append_crc(reply);
    return reply;
}

std::vector<uint8_t> Device::write_single(const std::vector<uint8_t> &f, Request &r) {
    if (f.size() != 8) return exception_frame(address_, f[1], 3);
    r.address = 400000 + word_at(f, 2) + 1;
    r.count = 1;
    r.values = {word_at(f, 4)};
    if (!regs.in_map(r.address)) return exception_frame(address_, f[1], 2);
    // The value has to be stored before the reaction runs, since written() reads it back from the
    // bank.
    regs.set(r.address, r.values[0]);
    written(r.address);
    return f;
}

std::vector<uint8_t> Device::write_multiple(const std::vector<uint8_t> &f, Request &r) {
    if (f.size() < 9) return exception_frame(address_, f[1], 3);
    const int start = word_at(f, 2);
    r.address = 400000 + start + 1;
    r.count = word_at(f, 4);
    const size_t bytes = f[6];
    // Seven bytes precede the data and the CRC follows, so two registers need a byte count of 4
    // and a frame of 13 bytes.
    if (r.count < 1 || r.count > 123 || bytes != 2u * r.count || f.size() != 9 + bytes)
        return exception_frame(address_, f[1], 3);
    for (int i = 0; i < r.count; ++i) r.values.push_back(word_at(f, 7 + 2 * i));
    // The whole range is checked before anything is stored, so a refused request changes no
    // register. Its values are already in the log entry.
    for (int i = 0; i < r.count; ++i)
        if (start + i > 65535 || !regs.in_map(r.address + i))
            return exception_frame(address_, f[1], 2);
    for (int i = 0; i < r.count; ++i) regs.set(r.address + i, r.values[i]);
    // Reactions wait until every value is in place. A clock written as two registers, or a dose
    // sent along with its command, is then complete when the reaction reads it.
    for (int i = 0; i < r.count; ++i) written(r.address + i);
    std::vector<uint8_t> reply(f.begin(), f.begin() + 6);
    append_crc(reply);
    return reply;
}

std::vector<uint8_t> Device::identification() const {
    std::vector<uint8_t> reply;
    reply.reserve(24);
    reply.assign({address_, 0x11, 19});
    reply.insert(reply.end(), identification_.begin(), identification_.end());
    reply.push_back(run_indicator_);
    append_crc(reply);
    return reply;
}

std::vector<uint8_t> Device::archive_record(const std::vector<uint8_t> &f, Request &r) {
    const uint8_t mode = f.size() > 2 ? f[2] : 0xFF;
    // A request by time carries a six-byte selector and is 15 bytes long; one by record number
    // carries two bytes and is 11 long. A frame without a mode byte gets 0xFF and is refused here.
    if (f.size() != (mode == 1 ? 15u : 11u) || mode > 1) return exception_frame(address_, f[1], 3);
    const int archive = word_at(f, 3);
    r.count = word_at(f, 5);
    if (archive >= kArchiveCount) return exception_frame(address_, f[1], 2);
    uint32_t key;
    if (mode == 1) {
        const int64_t t = selector_time(&f[7]);
        if (!by_time(archive) || t < 0) return exception_frame(address_, f[1], 3);
        // Rounding to the start of the period lets any moment inside it find the record: 10:25 in
        // an hourly archive looks up 10:00.
        key = period_start(archive, uint32_t(t), free_period());
    } else {
        key = word_at(f, 7);
        if (by_time(archive) || key >= uint32_t(capacity(archive)))
            return exception_frame(address_, f[1], 3);
    }
    const auto record = archives.find(archive, key, clock(), free_period());
    if (!record) return exception_frame(address_, f[1], 3);
    // The cap keeps the size within its single byte on the line.
    const uint8_t size = uint8_t(std::min<size_t>(record->size(), 250));
    std::vector<uint8_t> reply;
    reply.reserve(size + 5);
    reply.assign({address_, 0x41, size});
    reply.insert(reply.end(), record->begin(), record->begin() + size);
    append_crc(reply);
    return reply;
}

}  // namespace sim
