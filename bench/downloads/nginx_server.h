#pragma once

#include <QProcess>
#include <QString>

#include <cstddef>
#include <memory>

namespace bench {

// nginx serving the files of a folder over HTTPS on a free loopback port, from a
// configuration of the bench's own, with the given certificate and key. Stopped
// by the destructor.
class NginxServer {
public:
    // Null, with a line on standard error saying what to install, when nginx is missing.
    static std::unique_ptr<NginxServer> start(const QString& root, const QString& folder,
                                              const std::string& certificatePem, const std::string& keyPem);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    QString url() const;
    // The requests answered since the last clearLog(), from the access log.
    std::size_t requests() const;
    void clearLog() const;

private:
    NginxServer(QString folder, quint16 port) : folder_(std::move(folder)), port_(port) {}
    QString accessLog() const;

    QString folder_;
    quint16 port_;
    QProcess process_;
};

}  // namespace bench
