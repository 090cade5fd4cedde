/*
 * Builds the panel of one channel, writes its settings and reads them back. The sensor type and
 * installation scheme steer everything: as a pair they select one of four variants, and the
 * variant decides which rows appear and which registers are read and written. Selecting a channel
 * first builds its panel from the kept texts and then, if the notebook's gate allows, starts a
 * read that ends in another build. A pick of type or scheme only rebuilds. Texts live in the
 * form's values rather than in the widgets, so a panel can be discarded at any time.
 */
#include "tabs/parameters/parameters.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/channel_notebook.h"
#include "line/config.h"
#include "tabs/parameters/parameters_map.h"
#include "tabs/shared_lists.h"

using namespace parameters;

namespace {

// The key of the channel reads: a newer one replaces the one under way.
constexpr int channel_read = 1;
constexpr int tab_index = 7;

// Matches the whole text and returns the first hit, so "V-схема" in the scheme list gives 2. A
// text that is not listed gives -1, which no pairing or correction row contains.
int position(std::span<const char *const> list, const QString &shown) {
    for (size_t i = 0; i < list.size(); ++i)
        if (shown == text(list[i])) return int(i);
    return -1;
}

// The variant of a valid pair, or -1.
int variant_of(int type, int scheme) {
    // Type 1 with scheme 4 gives variant 2, while type 0 with scheme 3 has no row and gives -1.
    for (const Pairing &p : pairings)
        if (p.type == type && p.scheme == scheme) return p.panel;
    return -1;
}

}  // namespace

// jobs_ is declared last in the class and is not yet constructed here, so the form may only keep
// hold of it until the constructor body runs.
Tab8::Tab8(QWidget *parent)
    : QWidget(parent), form_(std::make_unique<Form>(fields, initial_texts, jobs_)) {
    auto *box = new QVBoxLayout(this);
    notebook_parameters = new ChannelNotebook(
        ChannelNotebook::channel_titles(), [](int c) { return tabs::channel_by_count(c); },
        tab_index, this);
    for (int i = 0; i < notebook_parameters->count(); ++i) {
        // create_channel_param adds its panel through page->layout(), which would be null without
        // this layout.
        auto *page = new QVBoxLayout(notebook_parameters->widget(i));
        page->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    }
    box->addWidget(notebook_parameters);
    // The first sub-tab is selected before anyone listens: its panel is
    // built here, from the initial texts.
    create_channel_param(notebook_parameters->channel(), panel);
    notebook_parameters->on_selected([this](int channel) { select_tab_param(channel); });
}

Tab8::~Tab8() = default;

void Tab8::change_tab_parameters() {
    // A moved selection has been reported: its channel is built and, while
    // this tab is shown, read already.
    const bool moved = notebook_parameters->update_visibility();
    // With an unmoved selection nothing has been reported, so the entry is made here. Entering
    // after a move as well would build and read the same channel twice.
    if (!moved && notebook_parameters->gate()) enter_tab_param();
}

void Tab8::enter_tab_param() {
    select_tab_param(notebook_parameters->channel());
}

// The build comes first so that the kept texts are on screen while the read runs. The read's own
// build replaces that panel later.
void Tab8::select_tab_param(int channel) {
    tab_id = channel;
    create_channel_param(tab_id, panel);
    if (notebook_parameters->gate()) procresultread(tab_id);
}

// Runs after a pick of type or scheme. It starts no read, since the channel's stored pair would
// replace the pick before it could be written.
void Tab8::select_tab_typy_scheme() {
    tab_id = notebook_parameters->channel();
    create_channel_param(tab_id, panel);
}

// Mends the pair if needed, drops the old panel and builds a new one. The argument chosen is only
// a fallback: a correction, and after it any valid pair, overrides it.
void Tab8::create_channel_param(int channel, int chosen) {
    FieldValue &type = form_->value(type_sensors);
    FieldValue &scheme = form_->value(install_scheme);
    // Each build sets this flag to 1 further down, so the first one leaves the initial pair alone
    // and later ones may mend it.
    if (config::flag_cont1.load() == 1) {
        // Both positions are taken once, before the loop, so a mended scheme is not matched
        // against the table again. Type 0 with scheme 4 becomes scheme 2 and variant 0.
        const int t = position(type_sensors_list, type.get());
        const int s = position(install_scheme_list, scheme.get());
        for (const Correction &c : corrections) {
            if (c.type != t || c.scheme != s) continue;
            // A correction of the engineer's pick is the engineer's; one of
            // texts nobody chose, or of a pair as read, is nobody's.
            const bool picked =
                type.origin().kind == Origin::chosen || scheme.origin().kind == Origin::chosen;
            scheme.set(text(install_scheme_list[c.corrected_scheme]),
                       picked ? Origin::picked() : Origin{});
            chosen = c.panel;
        }
    }
    if (channel_panel_) {
        // The pick that asked for this build may come from a combo box of
        // the old panel, still inside its signal.
        channel_panel_->hide();
        channel_panel_->deleteLater();
    }
    config::flag_cont1 = 1;
    tab_id = channel;
    // Channels count from 1 and sub-tabs from 0, so channel 1 is widget 0.
    QWidget *page = notebook_parameters->widget(channel - 1);
    auto *root = new QWidget(page);
    channel_panel_ = root;
    page->layout()->addWidget(root);
    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);

    auto *pair = new QFormLayout;
    pair->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    // The boxes are made after the correction, so they open with the mended scheme.
    auto *type_box = combo(type, type_sensors_list, root);
    auto *scheme_box = combo(scheme, install_scheme_list, root);
    pair->addRow(text(fields[type_sensors].label), type_box);
    pair->addRow(text(fields[install_scheme].label), scheme_box);
    column->addLayout(pair);

    // A pair without a row, such as type 1 with scheme 0, leaves chosen as it was handed in.
    if (const int v = variant_of(position(type_sensors_list, type.get()),
                                 position(install_scheme_list, scheme.get()));
        v >= 0)
        chosen = v;
    // Has to be set before the frames are built: the main rows are taken from it, and the write
    // button looks it up when clicked.
    shown_panel_ = chosen;

    const auto add_rows = [this](QFormLayout *form, std::span<const int> ids, QWidget *parent) {
        for (int id : ids) {
            const FieldDef &f = fields[id];
            // A field without a value list gets a text entry, the others a combo box. The cast
            // gives both branches one common type.
            QWidget *w = f.list.empty() ? static_cast<QWidget *>(entry(form_->value(id), parent))
                                        : combo(form_->value(id), f.list, parent);
            form->addRow(text(f.label), w);
        }
    };
    const auto frame_column = [root](const QString &title, QGroupBox **frame) {
        auto *holder = new QWidget(root);
        auto *v = new QVBoxLayout(holder);
        v->setContentsMargins(0, 0, 0, 0);
        v->setAlignment(Qt::AlignTop);
        *frame = new QGroupBox(title, holder);
        v->addWidget(*frame);
        return holder;
    };

    auto *frames = new QHBoxLayout;
    frames->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QGroupBox *main_frame = nullptr;
    QWidget *left = frame_column(QStringLiteral("Основные параметры"), &main_frame);
    auto *main_form = new QFormLayout(main_frame);
    add_rows(main_form, variants[size_t(shown_panel_)].shown, main_frame);
    auto *main_buttons = new QHBoxLayout;
    main_buttons->addWidget(form_->button(QStringLiteral("Записать"), left,
                                          [this] { mainsettingswrite(tab_id, shown_panel_); }));
    main_buttons->addStretch();
    // The cast holds because frame_column gives every holder a QVBoxLayout. The buttons thus sit
    // below the frame, not inside it.
    static_cast<QVBoxLayout *>(left->layout())->addLayout(main_buttons);

    QGroupBox *processing_frame = nullptr;
    QWidget *right = frame_column(QStringLiteral("Обработка результатов"), &processing_frame);
    auto *halves = new QHBoxLayout(processing_frame);
    auto *left_half = new QFormLayout;
    auto *right_half = new QFormLayout;
    add_rows(left_half, processing_left, processing_frame);
    add_rows(right_half, processing_right, processing_frame);
    halves->addLayout(left_half);
    halves->addLayout(right_half);
    auto *processing_buttons = new QHBoxLayout;
    processing_buttons->addWidget(
        form_->button(QStringLiteral("Записать"), right, [this] { procresultwrite(tab_id); }));
    processing_buttons->addWidget(
        form_->button(QStringLiteral("Прочитать"), right, [this] { procresultread(tab_id); }));
    processing_buttons->addStretch();
    static_cast<QVBoxLayout *>(right->layout())->addLayout(processing_buttons);

    frames->addWidget(left, 0, Qt::AlignTop);
    frames->addWidget(right, 0, Qt::AlignTop);
    column->addLayout(frames);

    // Any change of the item but the form's own, which comes without signals.
    for (QComboBox *box : {type_box, scheme_box})
        connect(box, &QComboBox::currentIndexChanged, this, [this](int i) {
            // The index is -1 when the box has no current item, and then there is no pair to build
            // for.
            if (i >= 0) select_tab_typy_scheme();
        });
    // Shown now rather than at the next event: a read right after finds it.
    root->show();
}

// chosen indexes the variants unchecked, so it must be 0 to 3. The list it selects also carries
// the type and scheme.
void Tab8::mainsettingswrite(int channel, int chosen) {
    form_->write(variants[size_t(chosen)].writes, channel);
}

void Tab8::procresultwrite(int channel) {
    form_->write(processing_writes, channel);
}

// Reads the pair first, because it decides which other registers to read, and rebuilds the panel
// only after the whole sequence has run.
void Tab8::procresultread(int channel) {
    const int read = ++reads_;
    // A type or scheme that does not come through keeps the one on screen.
    const int type_shown = position(type_sensors_list, form_->value(type_sensors).get());
    const int scheme_shown = position(install_scheme_list, form_->value(install_scheme).get());
    // Carries the variant from the job to the finishing callback. It stays -1 if the job stops
    // early, and then nothing is rebuilt.
    auto chosen = std::make_shared<int>(-1);
    form_->run(
        [type_shown, scheme_shown, chosen](const Session &s) {
            const auto listed = [](const ReadValue &v, size_t size, int shown) {
                // Accepts only a number that is a list position. With six schemes, a 6 or a failed
                // read falls back to the scheme on screen.
                return v.ok && v.number >= 0 && v.number < qsizetype(size) ? int(v.number) : shown;
            };
            const int type = listed(s.read(type_sensors), std::size(type_sensors_list), type_shown);
            if (s.cancelled()) return;
            const int scheme =
                listed(s.read(install_scheme), std::size(install_scheme_list), scheme_shown);
            // An invalid pair ends the read: the panel stays as it is.
            const int v = variant_of(type, scheme);
            if (v < 0) return;
            for (std::span<const int> part :
                 {variants[size_t(v)].reads, std::span<const int>(processing_reads)}) {
                // The results are not examined, so one failed register does not stop the rest.
                // Only cancellation does.
                for (int id : part) {
                    if (s.cancelled()) return;
                    s.read(id);
                }
            }
            *chosen = v;
        },
        channel,
        [this, read, chosen, channel] {
            // If read 2 has started before read 1 finishes, reads_ is already 2 and the callback
            // of read 1 does nothing.
            if (read != reads_ || *chosen < 0) return;
            create_channel_param(channel, *chosen);
        },
        channel_read);
}
