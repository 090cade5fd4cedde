#include "rtu.h"

#include <algorithm>

namespace sim {

uint16_t crc16(const uint8_t *data, size_t len) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < len; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

void append_crc(std::vector<uint8_t> &frame) {
    const uint16_t crc = crc16(frame.data(), frame.size());
    frame.push_back(crc & 0xFF);
    frame.push_back(crc >> 8);
}

bool crc_ok(const uint8_t *frame, size_t len) {
    if (len < 4) return false;
    const uint16_t crc = crc16(frame, len - 2);
    return frame[len - 2] == (crc & 0xFF) && frame[len - 1] == (crc >> 8);
}

std::vector<uint8_t> exception_frame(uint8_t address, uint8_t function, uint8_t code) {
    std::vector<uint8_t> f{address, uint8_t(function | 0x80), code};
    append_crc(f);
    return f;
}

int request_length(const uint8_t *p, size_t avail) {
    if (avail < 2) return kNeedMore;
    switch (p[1]) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
            return 8;
        case 7:
        case 11:
        case 12:
        case 17:
            return 4;
        case 15:
        case 16:
            // The byte count sits after address, function, start and quantity.
            return avail < 7 ? kNeedMore : 9 + p[6];
        case 65:
            if (avail < 3) return kNeedMore;
            if (p[2] == 1) return 15;  // selector: s, min, h, day, month, year
            if (p[2] == 0) return 11;  // selector: record number
            return kNotAFrame;
        default:
            return kNoLength;
    }
}

void FrameParser::feed(const uint8_t *data, size_t len, Clock::time_point when) {
    buf_.insert(buf_.end(), data, data + len);
    times_.insert(times_.end(), len, when);
    if (buf_.size() > kMaxBuffer) drop_front(buf_.size() - kMaxBuffer);
}

void FrameParser::clear() {
    buf_.clear();
    times_.clear();
}

void FrameParser::drop_front(size_t n) {
    buf_.erase(buf_.begin(), buf_.begin() + n);
    times_.erase(times_.begin(), times_.begin() + n);
}

size_t FrameParser::frame_at(size_t p) const {
    const uint8_t *s = buf_.data() + p;
    const size_t avail = buf_.size() - p;
    const int len = request_length(s, avail);
    if (len >= 4) return size_t(len) <= avail && crc_ok(s, len) ? size_t(len) : 0;
    if (len != kNoLength) return 0;
    // Unknown layout: the shortest stretch that ends in its own CRC.
    const size_t limit = std::min(avail, kMaxUnknown);
    uint16_t crc = 0xFFFF;
    for (size_t n = 0; n + 2 < limit; ++n) {
        crc ^= s[n];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
        if (n >= 1 && s[n + 1] == (crc & 0xFF) && s[n + 2] == (crc >> 8)) return n + 3;
    }
    return 0;
}

bool FrameParser::dead_at(size_t p) const {
    const size_t avail = buf_.size() - p;
    const int len = request_length(buf_.data() + p, avail);
    if (len == kNotAFrame) return true;
    if (len >= 4) return size_t(len) <= avail;  // complete, yet no frame_at()
    if (len == kNoLength) return avail >= kMaxUnknown;
    return false;
}

std::optional<Frame> FrameParser::take(size_t p, size_t len) {
    Frame f{{buf_.begin() + p, buf_.begin() + p + len}, times_[p]};
    drop_front(p + len);
    return f;
}

std::optional<Frame> FrameParser::next() {
    // A CRC match over a guessed length (unknown function) is far likelier
    // to be chance than one at a known length: such a frame is taken only
    // when it overlaps no frame of a known layout, whole or still arriving.
    size_t unknown_at = 0, unknown_len = 0;
    bool shadowed = false;
    size_t pending_end = 0;  // end of the known frames still arriving so far
    for (size_t p = 0; p < buf_.size(); ++p) {
        const size_t avail = buf_.size() - p;
        const int len = request_length(buf_.data() + p, avail);
        if (len >= 4 || (len == kNeedMore && avail >= 2)) {
            const size_t end = p + (len >= 4 ? size_t(len) : kMaxFrame);
            if (len >= 4 && size_t(len) <= avail) {
                if (!crc_ok(buf_.data() + p, size_t(len))) continue;
                if (unknown_len && !shadowed && unknown_at + unknown_len <= p) break;
                return take(p, size_t(len));
            }
            pending_end = std::max(pending_end, end);
            if (unknown_len && p < unknown_at + unknown_len) shadowed = true;
            continue;
        }
        if (len != kNoLength || unknown_len) continue;
        if (const size_t n = frame_at(p)) {
            unknown_at = p;
            unknown_len = n;
            shadowed = pending_end > p;
        }
    }
    if (unknown_len && !shadowed) return take(unknown_at, unknown_len);
    // Nothing whole yet: forget the leading bytes that can never start one,
    // keep the rest for the bytes still to come.
    size_t dead = 0;
    while (dead < buf_.size() && dead_at(dead)) ++dead;
    drop_front(dead);
    return std::nullopt;
}

}  // namespace sim
