// The manual pages against the programs: every option a page's options
// section names is one the program takes, every option the program's
// --help lists has its entry, and both speak Russian. A program is one row
// of the table.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

struct Run {
    int code = -1;
    QString out, err;
};

// A platform that does not exist: an option taken for a window's start
// would end in an error, not a window.
Run run(const QString &program, const QStringList &arguments) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    p.setProcessEnvironment(env);
    p.start(QDir::current().absoluteFilePath(program), arguments);
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

bool russian(const QString &text) {
    static const QRegularExpression cyrillic(QStringLiteral("[А-Яа-яЁё]"));
    return text.contains(cyrillic);
}

struct Entry {
    QStringList names;  // "-h", "--help"
    bool value = false;
    QString text;
};

const QRegularExpression option_name(QStringLiteral("(?:^|[\\s\"])(--?[A-Za-z][A-Za-z0-9-]*)"));

// The options section's tagged paragraphs: the tag names the spellings, and
// anything else in it is the value's name.
QList<Entry> manual_options(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    static const QRegularExpression section(
        QStringLiteral("^\\.SH\\s+\"?(OPTIONS|ПАРАМЕТРЫ)\"?\\s*$"));
    static const QRegularExpression fonts(QStringLiteral("\\\\f[BIRP]"));
    QList<Entry> entries;
    bool inside = false;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(QLatin1String(".SH"))) inside = section.match(lines[i]).hasMatch();
        if (!inside || lines[i] != QLatin1String(".TP") || i + 1 >= lines.size()) continue;
        QString tag = lines[++i];
        tag =
            tag.section(u' ', 1).replace(QStringLiteral("\\-"), QStringLiteral("-")).remove(fonts);
        Entry e;
        for (auto m = option_name.globalMatch(tag); m.hasNext();) e.names << m.next().captured(1);
        if (e.names.isEmpty()) continue;
        static const QRegularExpression word(QStringLiteral("\\w"),
                                             QRegularExpression::UseUnicodePropertiesOption);
        e.value = QString(tag).remove(option_name).contains(word);
        for (int j = i + 1; j < lines.size() && !lines[j].startsWith(QLatin1String(".TP")) &&
                            !lines[j].startsWith(QLatin1String(".SH"));
             ++j)
            e.text += lines[j] + u'\n';
        entries << e;
    }
    return entries;
}

// --help's option lines: "  -h, --help   text" or "  --port <порт>   text".
QList<Entry> help_options(const QString &help) {
    static const QRegularExpression line(
        QStringLiteral("^ {1,4}(-[^\\s,<]+(?:, -[^\\s,<]+)*)( <[^>]*>)?\\s+(\\S.*)$"));
    QList<Entry> entries;
    for (const QString &text : help.split(u'\n')) {
        const auto m = line.match(text);
        if (m.hasMatch())
            entries << Entry{m.captured(1).split(QStringLiteral(", ")), m.hasCaptured(2),
                             m.captured(3)};
    }
    return entries;
}

QStringList all_names(const QList<Entry> &entries) {
    QStringList names;
    for (const Entry &e : entries) names << e.names;
    names.sort();
    return names;
}

}  // namespace

class TestManuals : public QObject {
    Q_OBJECT
private slots:
    void optionsAgree_data() {
        QTest::addColumn<QString>("program");  // in the build directory
        QTest::addColumn<QString>("manual");   // in the source tree
        QTest::newRow("flowmon") << "flowmon"
                                 << "packaging/flowmon.1";
        QTest::newRow("flowmon-sim") << "flowmon-sim"
                                     << "packaging/flowmon-sim.1";
        QTest::newRow("flowmon-collect") << "flowmon-collect"
                                         << "packaging/flowmon-collect.1";
    }
    void optionsAgree() {
        QFETCH(QString, program);
        QFETCH(QString, manual);
        const QList<Entry> page = manual_options(QStringLiteral(FLOW_SOURCE_DIR "/") + manual);
        QVERIFY2(!page.isEmpty(), qPrintable(manual + QStringLiteral(": no options section")));

        const Run help = run(program, {QStringLiteral("--help")});
        QCOMPARE(help.code, 0);
        // The program's own name, not another's.
        QVERIFY2(help.out.startsWith(QStringLiteral("Запуск: ") + program + u' '),
                 qPrintable(help.out));
        const QList<Entry> listed = help_options(help.out);
        QVERIFY2(!listed.isEmpty(), qPrintable(help.out));
        QCOMPARE(all_names(page), all_names(listed));

        for (const Entry &e : listed)
            QVERIFY2(russian(e.text), qPrintable(program + u' ' + e.names.join(u',')));
        for (const Entry &e : page) {
            QVERIFY2(russian(e.text), qPrintable(manual + u' ' + e.names.join(u',')));
            // Taken, value and all: --help then answers.
            for (const QString &name : e.names) {
                QStringList arguments{name};
                if (e.value) arguments << QStringLiteral("1");
                const Run r = run(program, arguments << QStringLiteral("--help"));
                QVERIFY2(r.code == 0 && r.out == help.out,
                         qPrintable(program + u' ' + arguments.join(u' ') + QStringLiteral(": ") +
                                    QString::number(r.code) + u' ' + r.err));
            }
        }
        // The check above can tell: an option nobody has is refused, in Russian.
        const Run unknown =
            run(program, {QStringLiteral("--no-such-option"), QStringLiteral("--help")});
        QVERIFY(unknown.code != 0);
        QVERIFY2(unknown.err.contains(QStringLiteral("неизвестный параметр --no-such-option")),
                 qPrintable(unknown.err));
    }
};

QTEST_GUILESS_MAIN(TestManuals)
#include "tst_manuals.moc"
