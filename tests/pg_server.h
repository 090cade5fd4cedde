// A PostgreSQL server of its own in a temporary folder, on a loopback port,
// for the tests and benchmarks of the archive database. PostgreSQL refuses
// to run as root: under root the server runs as nobody.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

// Runs a throwaway PostgreSQL server as a child process for as long as the object lives. start()
// finds the programs, picks a port, makes a cluster in the temporary folder, launches postgres and
// polls until it answers. The port and data folder it stores there are what url(), connect() and
// add_password_role() work from, so those come after a successful start(). set_fsync() has to come
// before it, because the setting goes into the server's command line.
class PgServer {
public:
    // The folder of initdb and postgres, or empty when they are not installed.
    static QString bin_dir() {
        const QDir root(QStringLiteral("/usr/lib/postgresql"));
        // Reversed name order tries 16 before 15; a version folder lacking either program is
        // passed over.
        for (const QString &v :
             root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed)) {
            const QString bin = root.filePath(v + QStringLiteral("/bin"));
            if (QFile::exists(bin + QStringLiteral("/initdb")) &&
                QFile::exists(bin + QStringLiteral("/postgres")))
                return bin;
        }
        return {};
    }

    // The body runs before the members are destroyed, so the server has been told to end before
    // dir_ removes its files.
    ~PgServer() { stop(); }

    // Makes the cluster and starts the server; false with `error` set.
    bool start(QString &error) {
        const QString bin = bin_dir();
        if (bin.isEmpty()) return fail(error, "no PostgreSQL binaries");
        if (!dir_.isValid()) return fail(error, "no temporary folder");
        data_ = dir_.filePath(QStringLiteral("data"));
        port_ = free_port();
        if (geteuid() == 0) {
            // nobody must reach and own the folder.
            QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner | QFileDevice::ExeOther |
                                                   QFileDevice::ReadOther);
            // The same ids that as_user() switches to, so initdb can create the data folder in
            // here.
            if (::chown(QFile::encodeName(dir_.path()).constData(), 65534, 65534) != 0)
                return fail(error, "chown of the temporary folder failed");
        }
        // With trust, the flowmon role signs in without a password, which url() and connect() rely
        // on.
        if (run(bin + QStringLiteral("/initdb"),
                {"-D", data_, "-U", "flowmon", "--auth=trust", "-E", "UTF8", "--locale=C"},
                120000) != 0)
            return fail(error, "initdb failed: " + output_);
        server_.setProcessChannelMode(QProcess::MergedChannels);
        // The Unix socket goes into the temporary folder too, so the server needs no system-wide
        // socket folder.
        const auto [program, args] =
            as_user(bin + QStringLiteral("/postgres"),
                    {"-D", data_, "-p", QString::number(port_), "-h", "127.0.0.1", "-k",
                     dir_.path(), "-c", "fsync=" + fsync_});
        server_.start(program, args);
        if (!server_.waitForStarted(10000)) return fail(error, "postgres did not start");
        QElapsedTimer t;
        t.start();
        // Checking the process first ends the wait at once when postgres quits, with its log as
        // the error, instead of after 60 seconds.
        while (t.elapsed() < 60000) {
            if (server_.state() != QProcess::Running)
                return fail(error, "postgres ended: " + QString::fromLocal8Bit(server_.readAll()));
            if (run(bin + QStringLiteral("/pg_isready"),
                    {"-h", "127.0.0.1", "-p", QString::number(port_)}, 10000) == 0)
                return true;
            server_.waitForReadyRead(200);  // the server's log, or a short wait
        }
        return fail(error, "postgres did not become ready");
    }
    void stop() {
        if (server_.state() == QProcess::NotRunning) return;
        // PostgreSQL takes SIGTERM as a request to wait for open sessions, so a connection left
        // open can use up the 20 seconds before the kill.
        server_.terminate();
        if (!server_.waitForFinished(20000)) server_.kill();
        server_.waitForFinished(5000);
    }
    // Durable writes, as a server in service has them (the benchmark).
    void set_fsync(bool on) { fsync_ = on ? QStringLiteral("on") : QStringLiteral("off"); }

    QString url(const QString &db = QStringLiteral("postgres")) const {
        return QStringLiteral("postgresql://flowmon@127.0.0.1:%1/%2").arg(port_).arg(db);
    }
    int port() const { return port_; }

    // A role that signs in with a password only (the test's own role needs
    // none), and a database of its own; false when it could not be made.
    bool add_password_role(const QString &role, const QString &password, const QString &db) {
        QFile hba(data_ + QStringLiteral("/pg_hba.conf"));
        if (!hba.open(QIODevice::ReadWrite)) return false;
        // The old rules are kept to be written back after the new line: PostgreSQL applies the
        // first line that matches, and a trust line above would let the role in without its
        // password.
        const QByteArray rest = hba.readAll();
        hba.resize(0);
        // Reading left the position at the old end of the file, so it must go back to the start
        // before writing.
        hba.seek(0);
        hba.write("host all " + role.toUtf8() + " 127.0.0.1/32 scram-sha-256\n" + rest);
        hba.close();
        QSqlDatabase admin = connect(QStringLiteral("password_role_") + role);
        QSqlQuery q(admin);
        // A quote in the password is doubled, it's becoming it''s. The role and database names go
        // in unquoted, so they must be plain lower-case identifiers. The first failing statement
        // skips the rest; the reload makes the running server read the new rule.
        return q.exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'")
                          .arg(role, QString(password).replace('\'', QStringLiteral("''")))) &&
               q.exec(QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(db, role)) &&
               q.exec(QStringLiteral("SELECT pg_reload_conf()"));
    }

    // A connection for the test's own checks.
    QSqlDatabase connect(const QString &name,
                         const QString &database = QStringLiteral("postgres")) const {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(port_);
        db.setUserName(QStringLiteral("flowmon"));
        db.setDatabaseName(database);
        // The result of open() is not passed on; a caller sees a failure through isOpen() on the
        // returned connection.
        db.open();
        return db;
    }

private:
    static bool fail(QString &error, const QString &text) {
        error = text;
        return false;
    }
    static int free_port() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        int port = 0;
        // Binding to port 0 lets the kernel choose a free one, and getsockname() tells which. The
        // result stays 0 on failure.
        if (::bind(fd, reinterpret_cast<sockaddr *>(&a), len) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        ::close(fd);
        return port;
    }
    static std::pair<QString, QStringList> as_user(const QString &program,
                                                   const QStringList &args) {
        if (geteuid() != 0) return {program, args};
        // setpriv changes user, group and supplementary groups, then executes the program with its
        // arguments unchanged.
        return {QStringLiteral("setpriv"),
                QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", program} + args};
    }
    // Gives the exit code, or -1 for a program that did not start, ran out of time or crashed, so
    // comparing with 0 covers every failure.
    int run(const QString &program, const QStringList &args, int ms) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        const auto [prog, all] = as_user(program, args);
        p.start(prog, all);
        if (!p.waitForFinished(ms)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        output_ = QString::fromLocal8Bit(p.readAll());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QTemporaryDir dir_;
    QString data_, output_;
    QString fsync_ = QStringLiteral("off");
    int port_ = 0;
    QProcess server_;
};
