// The settings of every tab as the configuration sees them: blocks of a
// tab's own field table with its own read order and write sequences, so a
// field added to a tab's table and orders is in the configuration as well.
#pragma once

#include <QString>
#include <map>
#include <span>
#include <vector>

#include "engine/registers.h"

namespace configuration {

// Whom a block's registers belong to: the whole instrument, each channel
// the instrument has, or each of the two current outputs.
enum class Scope { instrument, channel, output };

// What is known of one unit of a block: the shown text by field id.
using Known = std::map<int, QString>;

struct Block {
    const char *tab;    // as the notebook names it
    const char *title;  // the frame or sub-tab; "%1" takes an output's number
    std::span<const FieldDef> fields;
    Scope scope;
    // The fields the tab reads, in its order, given those read so far: a
    // type read first decides what follows it.
    std::vector<int> (*reads)(const Known &);
    // The tab's write sequences for these values, each as one button of the
    // tab sends it.
    std::vector<std::vector<int>> (*writes)(const Known &, int unit);
    // Fields a restore never writes: the address and speed change the link
    // itself and are written on their own tab.
    std::span<const int> kept_out = {};
};

std::span<const Block> blocks();

// One block for one channel, output or the instrument.
struct Unit {
    const Block *block = nullptr;
    int unit = 1;     // what the registers' addresses take: channel, output, or 1
    int channel = 0;  // the channel a file names: 1..4, or 0 for the rest
    QString title() const;
    int address(int id) const { return block->fields[size_t(id)].reg.address(unit); }
    const FieldDef &field(int id) const { return block->fields[size_t(id)]; }
};

// Every unit in the order "Считать всё" takes them, for an instrument with
// `count` channels as the tabs count them (tabs::channel_by_count).
std::vector<Unit> units(int count);

// Settings live in holding registers the tab reads; input registers are
// measurements and commands are never read.
bool is_setting(const FieldDef &field);

// A field's register as a file names it: "int16", "int32", "float3".
QString format_name(const FieldDef &field);

// The channels an instrument of `count` channels has.
std::vector<int> channels_of(int count);

}  // namespace configuration
