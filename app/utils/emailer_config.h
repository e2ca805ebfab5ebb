#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "utils/json_utils.h"

namespace quenmar {

// The support mail server's settings, as the maker publishes them enciphered.
struct EmailerConfig {
    QString url;  // the SMTP server's host name
    int port = 0;
    QString username;
    QString password;
    QStringList to;

    // The downloaded text: standard Base64 of AES-256-CTR over the PKCS#7-padded
    // UTF-8 JSON object, with the mail key and IV of the server configuration.
    // Raises when any step fails or the JSON is not an object. Touches nothing but
    // its arguments, so it may run off the loop.
    static ordered_json decrypt(const QByteArray& text, const QByteArray& key, const QByteArray& iv);
    // Raises unless "url" is a host name, "port" an integer from 1 to 65535,
    // "username" and "password" are present, "to" a list of addresses without
    // line breaks (at least one) and "logs" a list.
    static EmailerConfig fromJson(const ordered_json& json);
};

}  // namespace quenmar
