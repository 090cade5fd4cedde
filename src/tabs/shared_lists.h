// Lists and rules that the settings tabs share.
#pragma once

#include <iterator>

#include "line/config.h"

// The device kind (register 400079) and configuration (input 300028) texts;
// the position is the register value.
inline constexpr const char *configuration_device_list[] = {"Многоканальный", "Многолучевой"};
inline constexpr const char *configuration_list[] = {
    "Многоканальный",     "2х лучевой",         "3х лучевой",         "4х лучевой",
    "2х лучевой + 1 кан", "2х лучевой + 2 кан", "3х лучевой + 3 кан", "2 2х лучевых канала"};

namespace tabs {

// Probe frequencies by the index the instrument stores. The instrument's
// own texts, not a printf of 10 MHz / (50 - i): entry 18 would print "0.312".
inline constexpr const char *frequency_list[] = {
    "0.200 МГц", "0.204 МГц", "0.208 МГц", "0.213 МГц", "0.217 МГц", "0.222 МГц", "0.227 МГц",
    "0.233 МГц", "0.238 МГц", "0.244 МГц", "0.250 МГц", "0.256 МГц", "0.263 МГц", "0.270 МГц",
    "0.278 МГц", "0.286 МГц", "0.294 МГц", "0.303 МГц", "0.313 МГц", "0.323 МГц", "0.333 МГц",
    "0.345 МГц", "0.357 МГц", "0.370 МГц", "0.385 МГц", "0.400 МГц", "0.417 МГц", "0.435 МГц",
    "0.455 МГц", "0.476 МГц", "0.500 МГц", "0.526 МГц", "0.556 МГц", "0.588 МГц", "0.625 МГц",
    "0.667 МГц", "0.714 МГц", "0.769 МГц", "0.833 МГц", "0.909 МГц", "1.000 МГц", "1.111 МГц",
    "1.250 МГц", "1.429 МГц", "1.667 МГц", "2.000 МГц"};
static_assert(std::size(frequency_list) == 46);

// Sub-tabs of the channels the instrument has: the channel count alone
// decides; a count outside 1..3 (4, none yet, a failed read) shows all four.
inline bool channel_by_count(int channel, int count) {
    return channel <= 1 || count < 1 || count > 3 || channel <= count;
}

// The same by the count the instrument last reported.
inline bool channel_by_count(int channel) {
    return channel_by_count(channel, config::number_channel.load());
}

}  // namespace tabs
