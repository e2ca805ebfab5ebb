/*
 * Uploads one flight log to the account's flight service as a multipart form, then turns the
 * server's answer into one of three outcomes, which it logs and returns. A flight without a hash
 * is never sent and counts as not uploaded. A TransferError is swallowed, so the caller then sees
 * notUploaded. A success counts only when its body parses as JSON off the event loop.
 */
#include "cloud/cloud.h"
#include "utils/json_reader.h"
#include "utils/log.h"

namespace quenmar {

namespace {

// The flight server's answer for a flight the account already holds.
constexpr int kHeldStatus = 409;

// Supplies the verb phrase of the log sentence "Flight <filename> … <email>'s cloud". notUploaded,
// and any value outside the enum, falls through to the last phrase.
QString outcomeText(Cloud::FlightUpload outcome) {
    switch (outcome) {
    case Cloud::FlightUpload::uploaded:
        return QStringLiteral("uploaded on");
    case Cloud::FlightUpload::alreadyHeld:
        return QStringLiteral("is already on");
    case Cloud::FlightUpload::notUploaded:
        break;
    }
    return QStringLiteral("not uploaded on");
}

}  // namespace

QCoro::Task<Cloud::FlightUpload> Cloud::uploadFlight(Flight flight, std::shared_ptr<const Account> account) {
    const std::optional<QString> hash = flight.hash();
    FlightUpload outcome = FlightUpload::notUploaded;
    if (hash) {
        const QByteArray& content = *flight.content;
        const ordered_json data = {
            {"hash", *hash},
            {"size", content.size()},
            {"filename", flight.filename},
            {"mine", true},
        };
        // The metadata travels as one form field whose value is the JSON text, in the key order
        // given above.
        Entries fields{{QStringLiteral("data"), QString::fromStdString(data.dump())}};
        // The multipart encoding sends its own content type, with the boundary.
        Entries headers{{QStringLiteral("authorization"), QStringLiteral("bearer ") + account->token()},
                        {QStringLiteral("content-type"), QStringLiteral("multipart/form-data")},
                        {QStringLiteral("upload-length"), QString::number(content.size())}};
        MultipartFile file{QStringLiteral("file"), content, flight.filename};
        std::optional<DocumentAnswer> answer;
        try {
            auto posting = _postForm(config.flightsApiUrl + QStringLiteral("/upload"), std::move(fields),
                                     std::move(headers), std::move(file));
            answer = co_await std::move(posting);
        } catch (const TransferError&) {
        }
        // A missing answer fails both tests and leaves notUploaded. The held status is tested
        // first, so it decides the outcome before the body is looked at.
        if (answer && answer->status == kHeldStatus) {
            outcome = FlightUpload::alreadyHeld;
        } else if (answer && answer->isSuccess()) {
            // Taken only with an answer that reads: an empty one, or JSON.
            auto parsing = readJsonOffLoop(answer->body.isEmpty() ? QByteArrayLiteral("{}") : answer->body);
            if (co_await std::move(parsing))
                outcome = FlightUpload::uploaded;
        }
    }
    log().emoji(marker::cloud,
                QStringLiteral("Flight %1 %2 %3's cloud")
                    .arg(flight.filename, outcomeText(outcome), account->email.value_or(QStringLiteral("null"))));
    co_return outcome;
}

}  // namespace quenmar
