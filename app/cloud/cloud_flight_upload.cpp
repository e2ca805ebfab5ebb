#include "cloud/cloud.h"
#include "utils/log.h"

namespace quenmar {

QCoro::Task<bool> Cloud::uploadFlight(Flight flight, std::shared_ptr<const Account> account) {
    const std::optional<QString> hash = flight.hash();
    bool uploaded = false;
    if (hash) {
        const QByteArray& content = *flight.content;
        const ordered_json data = {
            {"hash", *hash},
            {"size", content.size()},
            {"filename", flight.filename},
            {"mine", true},
        };
        Entries fields{{QStringLiteral("data"), QString::fromStdString(data.dump())}};
        // The multipart encoding sends its own content type, with the boundary.
        Entries headers{{QStringLiteral("authorization"), QStringLiteral("bearer ") + account->token()},
                        {QStringLiteral("content-type"), QStringLiteral("multipart/form-data")},
                        {QStringLiteral("upload-length"), QString::number(content.size())}};
        MultipartFile file{QStringLiteral("file"), content, flight.filename};
        uploaded = (co_await _unauthorizedPost(config.flightsApiUrl + QStringLiteral("/upload"), std::move(fields),
                                               std::move(headers), std::move(file)))
                       .has_value();
    }
    log().emoji(marker::cloud,
                QStringLiteral("Flight %1 %2 on %3's cloud")
                    .arg(flight.filename, uploaded ? QStringLiteral("uploaded") : QStringLiteral("not uploaded"),
                         account->email.value_or(QStringLiteral("null"))));
    co_return uploaded;
}

}  // namespace quenmar
