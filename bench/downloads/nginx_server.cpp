/*
 * Starts a private nginx on a loopback port for the bench and stops it again. start looks for the
 * nginx binary on the path and then in /usr/sbin. It writes the certificate, key and a generated
 * configuration into folder, launches nginx in the foreground as a child process, and polls the
 * port until it accepts connections. requests and clearLog read and empty the access log, and the
 * destructor terminates the child, killing it if it lingers.
 */
#include "nginx_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>
#include <stdexcept>

namespace bench {

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// A port free at the time of asking; nginx binds it right after.
quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        throw std::runtime_error("no free loopback port");
    // The probe closes on return, so the port is free for nginx again, but nothing holds it in
    // between.
    return probe.serverPort();
}

// Everything nginx writes stays in folder, so it runs without root and beside a system nginx.
QByteArray configuration(const QString& root, const QString& folder, quint16 port) {
    const QByteArray at = QDir(folder).absolutePath().toUtf8();
    // With no daemon and no master process, nginx stays one foreground process, so the QProcess
    // holds the server itself and terminating it stops serving.
    QByteArray text = "daemon off;\nmaster_process off;\nworker_processes 1;\n";
    text += "pid " + at + "/nginx.pid;\nerror_log " + at + "/error.log;\n";
    text += "events { worker_connections 64; }\nhttp {\n";
    text += "    access_log " + at + "/access.log;\n";
    // Every temp path points into folder, so nginx writes nothing in its built-in default
    // locations.
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        text += "    " + QByteArray(kind) + "_temp_path " + at + "/temp_" + kind + ";\n";
    // The high keepalive_requests lets one client connection carry all of a scenario's requests
    // without nginx closing it.
    text += "    default_type application/octet-stream;\n    sendfile on;\n    keepalive_requests 100000;\n";
    text += "    server {\n        listen 127.0.0.1:" + QByteArray::number(port) + " ssl;\n";
    text += "        ssl_certificate " + at + "/server.pem;\n        ssl_certificate_key " + at + "/server-key.pem;\n";
    text += "        root " + QDir(root).absolutePath().toUtf8() + ";\n    }\n}\n";
    return text;
}

bool accepts(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

}  // namespace

std::unique_ptr<NginxServer> NginxServer::start(const QString& root, const QString& folder,
                                                const std::string& certificatePem, const std::string& keyPem) {
    QString program = QStandardPaths::findExecutable(QStringLiteral("nginx"));
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin")});
    if (program.isEmpty()) {
        std::fprintf(stderr, "nginx is not installed: the second server is left out (apt-get install nginx-light)\n");
        return nullptr;
    }
    QDir().mkpath(folder);
    writeFile(QDir(folder).filePath(QStringLiteral("server.pem")), QByteArray::fromStdString(certificatePem));
    writeFile(QDir(folder).filePath(QStringLiteral("server-key.pem")), QByteArray::fromStdString(keyPem));
    const quint16 port = freePort();
    const QString conf = QDir(folder).filePath(QStringLiteral("nginx.conf"));
    writeFile(conf, configuration(root, folder, port));

    std::unique_ptr<NginxServer> server(new NginxServer(folder, port));
    server->process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server->process_.start(program, {QStringLiteral("-p"), folder, QStringLiteral("-e"),
                                     QDir(folder).filePath(QStringLiteral("error.log")), QStringLiteral("-c"), conf});
    // Each round tries a connection for up to 200 ms, then waits 50 ms for the child to exit. If
    // nginx exits, or 20 seconds pass, start throws and points to the error log.
    const QDeadlineTimer deadline(std::chrono::seconds(20));
    while (!accepts(port)) {
        if (server->process_.waitForFinished(50) || deadline.hasExpired())
            throw std::runtime_error("nginx did not start; see " + folder.toStdString() + "/error.log");
    }
    return server;
}

NginxServer::~NginxServer() {
    process_.terminate();
    // The child gets 5 seconds to stop after terminate before it is killed.
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QString NginxServer::url() const { return QStringLiteral("https://127.0.0.1:%1").arg(port_); }

QString NginxServer::accessLog() const { return QDir(folder_).filePath(QStringLiteral("access.log")); }

std::size_t NginxServer::requests() const {
    QFile file(accessLog());
    // Each answered request adds one line to the access log, so the count of newlines is the
    // request count; a log that cannot be opened counts as zero.
    return file.open(QIODevice::ReadOnly) ? std::size_t(file.readAll().count('\n')) : 0;
}

// Resizing to zero keeps the file nginx has open, so later requests still land in it and
// requests() counts from here.
void NginxServer::clearLog() const { QFile::resize(accessLog(), 0); }

}  // namespace bench
