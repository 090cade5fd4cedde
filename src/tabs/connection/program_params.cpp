/*
 * Runs the connection tab: it checks the fields, opens and closes the link, and keeps the button,
 * the label and the shared config state in step with it. submit checks the input on the GUI
 * thread, then connect_on_line does the line work in a job and hands back an Outcome that the
 * closing callback shows. Connect, close, search and the move to new settings go through link_job,
 * which counts them and keeps the button disabled until the last one ends. action_ says whether
 * the tab regards the link as open, while config::return_code carries the line's own state, which
 * a timer polls for a lost link. linked_ holds the settings of the last good connect, from which
 * follow_instrument starts.
 */
#include "tabs/connection/program_params.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "core/checks.h"
#include "core/identification.h"
#include "core/messages.h"
#include "engine/dialogs.h"
#include "engine/read_state.h"
#include "engine/remembered.h"
#include "line/access.h"
#include "line/config.h"
#include "line/link_open.h"
#include "line/port_list.h"
#include "tabs/connection/line_choice.h"
#include "tabs/connection/search_panel.h"

namespace {

constexpr int number_channel_reg = 300027;
constexpr int configuration_reg = 300028;
constexpr int configuration_device_reg = 400079;

// More attempts than this only make a silent line take minutes to report.
constexpr int max_attempts = 10;

constexpr const char *rates[] = {"1200",  "2400",  "4800",  "9600",
                                 "19200", "38400", "57600", "115200"};

// Device paths stay bytes from the list to the open: a name that is not
// valid UTF-8 would not survive a round trip through its shown text.
void add_ports(QComboBox *box) {
    for (const port_list::Port &port : port_list::scan()) {
        box->addItem(QFile::decodeName(port.path), port.path);
        if (!port.adapter.isEmpty())
            box->setItemData(box->count() - 1, port.adapter, Qt::ToolTipRole);
    }
}

// The path of what the box shows: a listed port's own bytes, else the typed text.
QByteArray port_path(const QComboBox *box) {
    const QString text = box->currentText();
    const int listed = box->findText(text, Qt::MatchExactly);
    return listed >= 0 ? box->itemData(listed).toByteArray() : QFile::encodeName(text);
}

// Both bounds are excluded: 0.02 passes, 0 and 10 do not. The is_float check must come first,
// since *to_float needs text that parses.
bool in_open_range(const QString &text) {
    if (!is_float(text)) return false;
    const double v = *to_float(text);
    return v > 0 && v < 10;
}

}  // namespace

Tab11::Tab11(QWidget *parent) : QWidget(parent) {
    // The bar's button connects from any tab; the log names this one.
    link_jobs_.set_origin_tab(0);
    auto *columns = new QHBoxLayout(this);
    columns->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto *layout = new QVBoxLayout;
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    columns->addLayout(layout);

    auto *version = new QLabel(QStringLiteral("Версия ПО: " FLOW_VERSION), this);
    version->setStyleSheet(QStringLiteral("color: blue"));
    version->setFont(QFont(QStringLiteral("Courier"), 16));
    layout->addWidget(version);

    chanel_connection = new QPushButton(this);
    chanel_connection->setObjectName(QStringLiteral("chanel_connection"));
    chanel_connection->setFixedWidth(160);
    // The caption is changed through the observed text, so the methods that open or close the link
    // set it without touching the button.
    textvariable_connection.bind([this](const QString &t) { chanel_connection->setText(t); });
    connect(chanel_connection, &QPushButton::clicked, this, [this] {
        // One button does both jobs; action_ at the moment of the press decides which.
        if (action_ == Action::Submit) {
            submit();
        } else {
            close_connection();
        }
    });
    layout->addWidget(chanel_connection);

    auto *params = new QGroupBox(QStringLiteral("Параметры соединения"), this);
    auto *form = new QFormLayout(params);
    adress_device = new QLineEdit(QStringLiteral("1"), params);
    COM_port_choice = new QComboBox(params);
    COM_port_choice->setEditable(true);
    // A press on the text part lands on the line edit, not on the box.
    COM_port_choice->installEventFilter(this);
    COM_port_choice->lineEdit()->installEventFilter(this);
    rate_choice = new QComboBox(params);
    for (const char *r : rates) rate_choice->addItem(QString::fromLatin1(r));
    // Index 4 of `rates` is 19200, the speed shown when none is remembered. Reordering the table
    // changes this default.
    rate_choice->setCurrentIndex(4);
    bite_time = new QLineEdit(QStringLiteral("0.02"), params);
    wait_response = new QLineEdit(QStringLiteral("2.0"), params);
    count_request = new QLineEdit(QStringLiteral("1"), params);
    answer_label = new QLabel(QStringLiteral(" "), params);
    answer_label->setObjectName(QStringLiteral("answer_label"));
    form->addRow(QStringLiteral("Адрес прибора"), adress_device);
    form->addRow(QStringLiteral("COM-порт"), COM_port_choice);
    form->addRow(QStringLiteral("Скорость обмена, бит/с"), rate_choice);
    form->addRow(QStringLiteral("Байтовый таймаут, с"), bite_time);
    form->addRow(QStringLiteral("Ожидание ответа, с"), wait_response);
    form->addRow(QStringLiteral("Количество повторов"), count_request);
    form->addRow(answer_label);
    // Comes after the port and speed rows are added, because LineChoice places its own rows by
    // looking those two up.
    line = new LineChoice(form, COM_port_choice, rate_choice, config::c_program.has_tcp());
    params->setFixedWidth(420);
    layout->addWidget(params);

    add_ports(COM_port_choice);
    // The first port found is only a starting value; recall_connection below replaces it when a
    // port was remembered.
    COM_port_choice->setEditText(COM_port_choice->count() ? COM_port_choice->itemText(0)
                                                          : QString());

    auto *about = new QGroupBox(QStringLiteral("О проекте"), this);
    auto *about_layout = new QVBoxLayout(about);
    for (const char *line : {"Данный проект предназначен для работы с:",
                             "расходомер АРВЕЛ ТК (исполнение ДИС-7xxK)"}) {
        auto *label = new QLabel(QString::fromUtf8(line), about);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        about_layout->addWidget(label);
    }
    about->setFixedWidth(420);
    layout->addWidget(about);

    search = build_search();
    columns->addWidget(search, 0, Qt::AlignTop);
    // Needs every field and `line` to exist with its default text, since those texts are the
    // fallback for values that are missing or refused.
    recall_connection();

    auto *watch = new QTimer(this);
    connect(watch, &QTimer::timeout, this, &Tab11::notice_lost_link);
    // Five checks a second, on the GUI thread, so the callback may touch widgets directly.
    watch->start(200);
}

void Tab11::notice_lost_link() {
    // Quiet unless the tab shows an open link and no job is running. Once the loss has been shown
    // action_ is Submit, so the next tick stops here and the loss is reported once.
    if (action_ != Action::Close || link_busy()) return;
    const int code = config::return_code.load();
    if (code != config::closed_by_peer && code != config::port_gone) return;
    // `code` is copied because close_link resets config::return_code to -1 before this runs;
    // reading it again would lose the reason.
    const auto show = [this, code] {
        answer_label->setText(port_failure_text(code));
        action_ = Action::Submit;
        textvariable_connection.set(QStringLiteral("Соединение"));
        if (code == config::port_gone) emit link_lost(msg::port_gone);
    };
    // The library still holds the vanished device's descriptor.
    if (code == config::port_gone)
        close_link(show);
    else
        show();
}

namespace {

const QString key_port = QStringLiteral("connection/port");
const QString key_rate = QStringLiteral("connection/rate");
const QString key_address = QStringLiteral("connection/address");
const QString key_byte = QStringLiteral("connection/byte_timeout");
const QString key_wait = QStringLiteral("connection/response_wait");
const QString key_attempts = QStringLiteral("connection/attempts");

// Compares text, not numbers: "9600" passes, while "14400" or "09600" does not.
bool rate_listed(const QString &text) {
    for (const char *r : rates)
        if (text == QLatin1String(r)) return true;
    return false;
}

// Below a microsecond the wait would be zero, which the link refuses.
bool wait_accepted(const QString &text) {
    return in_open_range(text) && *to_float(text) >= 1e-6;
}

// Modbus reserves 248..255; no instrument can answer there.
bool address_accepted(const QString &text) {
    return is_int(text) && *to_int(text) >= 0 && *to_int(text) <= 247;
}

bool attempts_accepted(const QString &text) {
    return is_int(text) && *to_int(text) >= 1 && *to_int(text) <= max_attempts;
}

}  // namespace

// A value the connect would refuse is not taken: the field keeps its default.
void Tab11::recall_connection() {
    adress_device->setText(remembered::text(key_address, adress_device->text(), address_accepted));
    rate_choice->setCurrentText(
        remembered::text(key_rate, rate_choice->currentText(), rate_listed));
    bite_time->setText(remembered::text(key_byte, bite_time->text(), in_open_range));
    wait_response->setText(remembered::text(key_wait, wait_response->text(), wait_accepted));
    count_request->setText(
        remembered::text(key_attempts, count_request->text(), attempts_accepted));
    // Must run before the over_tcp() test below, which depends on the kind restored here.
    line->recall();
    // With nothing remembered, the port picked in the constructor stays.
    const QString port = remembered::text(key_port);
    if (port.isEmpty()) return;
    COM_port_choice->setEditText(port);
    // Shown as it was, so the engineer sees what is missing; the connect
    // then says "Неверный номер порта" as for any wrong port.
    if (!line->over_tcp() && !QFileInfo::exists(QFile::encodeName(port)))
        answer_label->setText(QStringLiteral("Порт %1\nне найден").arg(port));
}

// Called by submit once its input has passed and by the destructor with whatever the fields hold
// then, so each value is checked again. A refused one is not written and the earlier stored value
// stays.
void Tab11::remember_connection() const {
    const auto keep = [](const QString &key, const QString &text, bool ok) {
        if (ok) remembered::set(key, text);
    };
    keep(key_address, adress_device->text(), address_accepted(adress_device->text()));
    keep(key_rate, rate_choice->currentText(), rate_listed(rate_choice->currentText()));
    keep(key_byte, bite_time->text(), in_open_range(bite_time->text()));
    keep(key_wait, wait_response->text(), wait_accepted(wait_response->text()));
    keep(key_attempts, count_request->text(), attempts_accepted(count_request->text()));
    keep(key_port, COM_port_choice->currentText(), !COM_port_choice->currentText().isEmpty());
    line->remember();
}

// Hands the panel callbacks instead of the tab itself: `prepare` fills a request or returns the
// text of its refusal, `run` and `cancel` drive the job, and `choose` copies a found device into
// the fields.
SearchPanel *Tab11::build_search() {
    SearchPanel::Link link;
    link.prepare = [this](SearchRequest &request) {
        // The search opens the link at every address: never under a connection.
        if (action_ == Action::Close || link_busy() || config::link_open())
            return QStringLiteral("Сначала разорвите\nсоединение");
        if (!in_open_range(bite_time->text()))
            return QStringLiteral("Межбайтовый таймаут\n введен неверно");
        request.byte = split_time(*to_float(bite_time->text()));
        // A gateway has no speed to try: the addresses alone.
        if (line->over_tcp()) {
            request.bauds = {0};
            // A bad response wait does not refuse the search here; the request's link then keeps
            // the wait it came with.
            if (wait_accepted(wait_response->text()))
                request.link.wait = split_time(*to_float(wait_response->text()));
            return line->take(request.link);
        }
        if (COM_port_choice->currentText().isEmpty())
            return QStringLiteral("Устройство не выбрано\n");
        request.port = port_path(COM_port_choice);
        request.byte = split_time(*to_float(bite_time->text()));
        // The one speed chosen in the form. The full list goes to the panel separately, when it is
        // built below.
        request.bauds = {rate_choice->currentText().toInt()};
        return QString();
    };
    link.run = [this](JobRunner::Work work, std::function<void()> done) {
        // The search owns the port until it ends: every other device
        // operation meanwhile finds no link, and it leaves none.
        config::return_code = -1;
        // search_key is what lets `cancel` stop this job; the connect and close jobs use key 0 and
        // are not reached by it.
        link_job(
            std::move(work),
            [this, done = std::move(done)] {
                // Set again in case the work left another code behind. It comes before done(), so
                // the panel's callback already finds the tab closed and ready to connect.
                config::return_code = -1;
                show_closed();
                done();
            },
            search_key);
    };
    link.cancel = [this] { link_jobs_.cancel(search_key); };
    link.choose = [this](const FoundDevice &device, const QByteArray &port) {
        adress_device->setText(QString::number(device.address));
        // 0 is the speed `prepare` gives a search over TCP, so there is no speed or port to copy
        // and both fields stay as they are.
        if (device.baud == 0)
            return answer_label->setText(
                QStringLiteral("Выбран прибор:\nадрес %1").arg(device.address));
        rate_choice->setCurrentText(QString::number(device.baud));
        COM_port_choice->setEditText(QFile::decodeName(port));
        answer_label->setText(QStringLiteral("Выбран прибор:\nадрес %1, %2 бит/с")
                                  .arg(device.address)
                                  .arg(device.baud));
    };
    // The same table feeds the combo box, so a speed the search finds can also be selected by
    // `choose`.
    std::vector<int> bauds;
    for (const char *r : rates) bauds.push_back(QString::fromLatin1(r).toInt());
    return new SearchPanel(std::move(link), std::move(bauds), this);
}

// Rescans the ports on a left press, so the list that drops down is current. The event goes on to
// the base class and is not swallowed, so the press still opens the list or places the cursor.
bool Tab11::eventFilter(QObject *watched, QEvent *event) {
    if ((watched == COM_port_choice || watched == COM_port_choice->lineEdit()) &&
        event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        update_ports();
    }
    return QWidget::eventFilter(watched, event);
}

void Tab11::update_ports() {
    // clear() also empties the edit text of an editable box, so the text is saved and put back. A
    // typed path, or that of an unplugged port, survives the rescan though it is no longer listed.
    const QString text = COM_port_choice->currentText();
    COM_port_choice->clear();
    add_ports(COM_port_choice);
    COM_port_choice->setEditText(text);
}

// Returns false so that submit can show the reason and leave in one statement.
bool Tab11::fail(const QString &text) {
    answer_label->setText(text);
    return false;
}

Tab11::~Tab11() {
    // The fields can still be read here: child widgets are deleted later, by QWidget's own
    // destructor.
    remember_connection();
}

// Runs `work` on the runner's worker and `done` on the GUI thread. The counter is touched on the
// GUI thread only, so it needs no lock. With two jobs queued it goes 1, 2, 1, 0: the button is
// disabled at the first step and enabled at the last, and link_busy_changed is sent once each way.
void Tab11::link_job(JobRunner::Work work, std::function<void()> done, int key) {
    if (link_jobs_count_++ == 0) {
        chanel_connection->setEnabled(false);
        emit link_busy_changed(true);
    }
    link_jobs_.submit(
        std::move(work),
        [this, done = std::move(done)] {
            if (--link_jobs_count_ == 0) {
                chanel_connection->setEnabled(true);
                emit link_busy_changed(false);
            }
            // Comes after the count has dropped, so a callback that starts another job or asks
            // link_busy() does not count the job just ended.
            done();
        },
        key);
}

namespace {

// The outcome of the line part, handed to the GUI thread.
struct Outcome {
    QString failure;  // the label's text when the procedure failed
    QString answer_parsed;
};

// Runs on the worker, so it reports through the returned Outcome and the config values and touches
// no widget. device_num and flag_connction are written only at the end, once the instrument has
// answered and been identified.
Outcome connect_on_line(const Tab11::Inputs &in) {
    ++config::link_generation;
    int opened = -1;
    const auto probe = open_and_probe(in, config::number_of_retries.load(), &opened);
    // `opened` and `probe` tell two failures apart: a port that would not open, with its code, and
    // one that opened but got no usable answer.
    if (opened != 0) {
        config::return_code = opened;
        const QString port = port_failure_text(opened);
        // Codes without a text of their own fall back to the general message, so `failure` is
        // never empty on this path; an empty one would count as success.
        return {port.isEmpty() ? QStringLiteral("Соединение\nне установлено") : port, {}};
    }
    if (!probe || *probe == 0) {
        // The port opened but nobody answered: no tab may take it for a
        // link, or its writes go to whoever listens at that address.
        close_link_now(in.address);
        config::return_code = -1;
        return {QStringLiteral("Соединение\nне установлено"), {}};
    }
    // Set before the reads, so that link_lost() below judges what they leave behind and not the
    // code of an earlier link.
    config::return_code = 0;

    const auto channels = read_discrete_input(number_channel_reg);
    // A missing answer is recorded as read_failed and does not fail the connect.
    config::number_channel = channels ? int(*channels) : config::read_failed;

    const IdentificationResult id = identify(in, micros_of(in.wait));
    // Asked before id.opened, so a line that went away meanwhile is reported as such and not as a
    // lack of rights to the port.
    if (link_lost()) return {port_failure_text(config::return_code), {}};
    if (!id.opened) {
        // The link is useless to us if the port refuses a second descriptor.
        close_link_now(in.address);
        config::return_code = -1;
        return {QStringLiteral("Нет прав для\nполучения доступа к порту"), {}};
    }
    config::device_num = in.address;
    config::flag_connction = 1;
    return {{}, parse_answer(id.answer)};
}

}  // namespace

bool Tab11::submit(std::function<void(bool)> report) {
    const QString address_text = adress_device->text();
    // These checks run before any conversion below, which is why the later *to_int and *to_float
    // need no test of their own.
    if (!address_accepted(address_text))
        return fail(QStringLiteral("Неверно введен\nномер устройства"));
    if (!wait_accepted(wait_response->text()))
        return fail(QStringLiteral("Неверно введено\nвремя ожидания ответа"));
    if (!attempts_accepted(count_request->text()))
        return fail(QStringLiteral("Неверно введено\nколичество повторов"));
    if (!in_open_range(bite_time->text()))
        return fail(QStringLiteral("Межбайтовый таймаут\n введен неверно"));

    Inputs in;
    in.address = static_cast<int>(*to_int(address_text));
    in.wait = split_time(*to_float(wait_response->text()));
    in.byte = split_time(*to_float(bite_time->text()));
    // Shared through config, since the worker reads it both in connect_on_line and in
    // follow_instrument.
    config::number_of_retries = static_cast<int>(*to_int(count_request->text()));

    if (line->over_tcp()) {
        if (const QString refused = line->take(in); !refused.isEmpty()) return fail(refused);
    } else {
        const QString port = COM_port_choice->currentText();
        if (port.isEmpty()) return fail(QStringLiteral("Устройство не выбрано\n"));
        in.baud = rate_choice->currentText().toInt();
        in.port = port_path(COM_port_choice);
    }

    // Stored once the input is accepted, before the outcome is known, so settings that then fail
    // to connect are remembered too.
    remember_connection();
    // Shared by both callbacks: the worker fills it, and the GUI thread reads it after the work
    // has ended.
    auto outcome = std::make_shared<Outcome>();
    link_job(
        [this, in, outcome](const JobRunner::Context &job) {
            *outcome = connect_on_line(in);
            if (!outcome->failure.isEmpty()) return;
            // The tabs see the configuration from the next tab change on,
            // so the open state may show before it is read.
            job.post([this, answer = outcome->answer_parsed] {
                answer_label->setText(QStringLiteral("Соединение\nустановлено"));
                answer_parsed = answer;
                change_con_state();
            });
            // Still part of the job, so the button already reads "Разорвать" but stays disabled
            // until these reads are over.
            read_configuration();
        },
        [this, in, outcome, report = std::move(report)] {
            // Whatever was read before is another connect's now.
            read_state::link_renewed();
            const bool ok = outcome->failure.isEmpty();
            if (!ok) {
                fail(outcome->failure);
                // The tab must not go on offering to close a link that the failed attempt did not
                // establish.
                show_closed();
            }
            // Only a successful connect moves linked_. It comes before `report` and the signal, so
            // a follow_instrument called from either starts from the new link.
            if (ok) linked_ = in;
            if (report) report(ok);
            emit connect_finished(ok);
        });
    return true;
}

// The device kind is read twice. The first answer is stored whatever it is, or read_failed without
// one; the second replaces it only when it is 0 or 1. So no answer followed by 1 gives 1, and 1
// followed by no answer stays 1.
void Tab11::read_configuration() {
    const auto kind = read_discrete(configuration_device_reg);
    config::configuration_device = kind ? int(*kind) : config::read_failed;
    const auto conf = read_discrete_input(configuration_reg);
    // Only 0..7 is taken; a larger value or no answer leaves configuration_dev as it was.
    if (conf && *conf <= 7) config::configuration_dev = *conf;
    const auto kind_again = read_discrete(configuration_device_reg);
    if (kind_again && *kind_again <= 1) config::configuration_device = *kind_again;
}

// Changes only what the button says and does next; the link itself must already be open.
void Tab11::change_con_state() {
    textvariable_connection.set(QStringLiteral("Разорвать"));
    action_ = Action::Close;
}

void Tab11::show_closed() {
    action_ = Action::Submit;
    textvariable_connection.set(QStringLiteral("Соединение"));
}

void Tab11::close_link(std::function<void()> after) {
    // Written at once, not in the job, so the link already counts as closed while the job waits
    // its turn. The address, in contrast, is read when the job runs, after the jobs queued before
    // it have set theirs.
    config::return_code = -1;
    link_job([](const JobRunner::Context &) { close_link_now(config::device_num.load()); },
             std::move(after));
}

void Tab11::close_connection() {
    // The label and the button change only after the library has closed the link, so a new connect
    // cannot be pressed in between.
    close_link([this] {
        answer_label->setText(QStringLiteral("Соединение\nразорвано"));
        action_ = Action::Submit;
        textvariable_connection.set(QStringLiteral("Соединение"));
    });
}

void Tab11::follow_instrument(int address, int baud) {
    if (action_ != Action::Close) return;  // no link to take along
    // Copies, because linked_ belongs to the GUI thread and the job runs on the worker.
    const LinkSettings old = linked_;
    LinkSettings now = linked_;
    // A zero keeps the old value: address 5 and baud 0 on a link at address 1, 19200 give address
    // 5, 19200.
    if (address > 0) now.address = address;
    if (baud > 0) now.baud = baud;
    enum Where { new_settings, old_settings, nowhere };
    auto where = std::make_shared<Where>(nowhere);
    link_job(
        [old, now, where](const JobRunner::Context &) {
            const int attempts = config::number_of_retries.load();
            int opened = -1;
            // The new settings are tried first, with the old ones as the fallback for an
            // instrument that has not switched. Each try gets the full number of attempts, so a
            // silent instrument costs both rounds.
            if (open_and_probe(now, attempts, &opened)) {
                *where = new_settings;
            } else if (open_and_probe(old, attempts, &opened)) {
                *where = old_settings;
            } else {
                // It took the write, so the new settings are its likeliest.
                opened = open_link(now);
            }
            // The code of the last open tried, whichever branch that was, so the rest of the
            // program sees the link as it now stands.
            config::return_code = opened;
            config::device_num = (*where == old_settings ? old : now).address;
        },
        [this, old, now, where] {
            // `nowhere` counts as the new settings here, matching the link the job left open and
            // the device_num it set.
            const LinkSettings &at = *where == old_settings ? old : now;
            linked_ = at;
            adress_device->setText(QString::number(at.address));
            rate_choice->setCurrentText(QString::number(at.baud));
            const auto settings = [](const LinkSettings &s) {
                return QStringLiteral("адресе %1, %2 бит/с").arg(s.address).arg(s.baud);
            };
            const QString title = QStringLiteral("Связь с прибором");
            // The fields and linked_ are already updated here, so what the tab shows agrees with
            // each message.
            switch (*where) {
                case new_settings:
                    dialogs::note(QStringLiteral("Связь с прибором: адрес %1, %2 бит/с")
                                      .arg(at.address)
                                      .arg(at.baud));
                    break;
                case old_settings:
                    dialogs::warning(title, QStringLiteral("Прибор не отвечает при %1 и отвечает "
                                                           "при прежних: %2.")
                                                .arg(settings(now), settings(old)));
                    break;
                case nowhere:
                    dialogs::error(title,
                                   QStringLiteral("Прибор не отвечает ни при %1, ни при прежних "
                                                  "настройках.\nПоследний раз он отвечал при %2.")
                                       .arg(settings(now), settings(old)));
                    break;
            }
        });
}
