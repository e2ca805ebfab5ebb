/*
 * Builds the cloud service's seeded content and the lookups over it. Devices get their credential
 * from DeviceIdentity for their key, so a device created here matches the credential written for
 * that key. defaults assembles one account with integrations and collections whose waypoint files
 * are generated, two maps, two weather maps and one NOTAM user.
 */
#include "sim/cloud_content.h"

#include <algorithm>

#include "sim/device_identity.h"

namespace quenmar::sim {

namespace {

// Generates a CUP waypoint table with CRLF line ends: a header row, then rows numbered from 1.
// Each row has a quoted name, a code made of the region's first three letters and the number, and
// coordinates and elevation that step with the row. Example: region Alps, row 2 gives "Alps 2",
// Alp2, 4612.000N, 00722.000E, 974m.
std::string waypointFile(const std::string& region, int rows) {
    std::string text = "name,code,country,lat,lon,elev,style,rwdir,rwlen,freq,desc\r\n";
    for (int i = 1; i <= rows; ++i) {
        text += "\"" + region + " " + std::to_string(i) + "\"," + region.substr(0, 3) + std::to_string(i) + ",,";
        text += "46" + std::to_string(10 + i) + ".000N,00" + std::to_string(700 + 11 * i) + ".000E,";
        text += std::to_string(900 + 37 * i) + "m,1,,,,\r\n";
    }
    return text;
}

CloudFile cupFile(const std::string& id, const std::string& region, int rows) {
    return {id, "files/" + id + "/" + region + ".cup", "application/vnd.waypoint.cup", waypointFile(region, rows)};
}

RemoteFile sized(std::size_t size) { return RemoteFile{size, 0, std::nullopt}; }

}  // namespace

CloudDevice CloudDevice::paired(std::string key, std::uint64_t account) {
    CloudDevice device = unpaired(std::move(key));
    device.account = account;
    return device;
}

CloudDevice CloudDevice::unpaired(std::string key) {
    CloudDevice device;
    device.credential = DeviceIdentity::credentialFor(key);
    device.key = std::move(key);
    return device;
}

const CloudAccount* CloudContent::account(std::uint64_t id) const {
    // A linear search by id: the first match wins if ids repeat, and null is returned when none
    // matches.
    const auto found = std::ranges::find(accounts, id, &CloudAccount::id);
    return found == accounts.end() ? nullptr : &*found;
}

const CloudDevice* CloudContent::device(const std::string& key) const {
    const auto found = std::ranges::find(devices, key, &CloudDevice::key);
    return found == devices.end() ? nullptr : &*found;
}

CloudDevice* CloudContent::device(const std::string& key) {
    // The non-const overload reuses the const lookup; casting away const is sound here because the
    // object itself is non-const.
    return const_cast<CloudDevice*>(std::as_const(*this).device(key));
}

const NotamUser* CloudContent::notamUser(const std::string& username) const {
    const auto found = std::ranges::find(notamUsers, username, &NotamUser::username);
    return found == notamUsers.end() ? nullptr : &*found;
}

CloudContent CloudContent::defaults() {
    CloudContent content;
    CloudAccount account{1001, "ada.glider@example.com", "Ada", "Glider", {}, {}};
    account.integrations = {
        {"weather", "skysight", "ada.glider", "{}"},
        {"notam", "gpsaerodata", "ada.glider", "{}"},
    };
    CloudCollection briefing{"col-jura", "Jura.cup", "waypoint", "2021-04-02T08:00:00.000Z", std::nullopt, {}};
    briefing.files = {
        {"file-jura-pdf", "files/file-jura-pdf/briefing.pdf", "application/pdf", "%PDF-1.4\n%simulated\n"},
        cupFile("file-jura", "Jura", 6),
    };
    account.collections = {
        {"col-alps",
         "Alps.cup",
         "waypoint",
         "2021-03-01T10:00:00.000Z",
         "2021-06-01T12:30:00.000Z",
         {cupFile("file-alps", "Alps", 12)}},
        {"col-task",
         "Task 2021-06-05.cup",
         "waypoint",
         "2021-06-05T07:15:00.000Z",
         std::nullopt,
         {{"file-task", "files/file-task/task.cup", std::nullopt, waypointFile("Task", 4)}}},
        std::move(briefing),
    };
    content.accounts = {std::move(account)};
    // The four numbers of each map are its west, south, east and north bounds, in the order
    // CloudMap declares them.
    content.maps = {
        {"alps", "Alps", sized(3 * 8192 + 100), 5.0, 43.5, 16.5, 48.5},
        {"jura", "Jura", sized(2 * 8192 + 7), 5.5, 46.0, 8.0, 47.8},
    };
    content.weatherMaps = {
        {"alps-wind", "Alps wind", sized(8192 + 512), 5.0, 43.5, 16.5, 48.5},
        {"alps-thermal", "Alps thermals", sized(2 * 8192), 5.0, 43.5, 16.5, 48.5},
    };
    // The username equals the account's NOTAM integration username, which is how notamUser finds
    // it. expires is empty, so the expiry is a day after each request.
    content.notamUsers = {{"ada.glider", "104233", "proceed", "", sized(12000)}};
    return content;
}

}  // namespace quenmar::sim
