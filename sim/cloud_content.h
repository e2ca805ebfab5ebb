#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/maker_content.h"

namespace quenmar::sim {

// An account's connection with an outside weather or NOTAM service.
struct CloudIntegration {
    std::string type;      // "weather" or "notam"
    std::string provider;  // "topmeteo", "skysight" or "gpsaerodata"
    std::string username;  // the user's name at that service; the NOTAM provider knows it
    std::string response = "{}";
};

// A file of a collection; its bytes are served as the file's data.
struct CloudFile {
    std::string id;
    std::string uri;
    std::optional<std::string> format;  // media type; absent: no "format" member
    std::string bytes;
};

struct CloudCollection {
    std::string id;
    std::string name;
    std::string type = "waypoint";
    std::optional<std::string> createdAt;  // ISO-8601 texts
    std::optional<std::string> updatedAt;
    std::vector<CloudFile> files;
};

struct CloudAccount {
    std::uint64_t id = 0;  // numeric; the service sends it as its Hashids text
    std::string email;
    std::string firstName;
    std::string lastName;
    std::vector<CloudIntegration> integrations;
    std::vector<CloudCollection> collections;
};

// A device the service knows, by the key and credential its volume holds.
struct CloudDevice {
    std::string key;
    std::string credential;                // the bytes of .kivara/device.cred
    std::optional<std::uint64_t> account;  // the paired account; absent: not paired
    bool igcUpload = true;
    bool cupDownload = true;
    std::vector<std::string> selectedMaps;  // map keys
    std::vector<std::string> selectedWeatherMaps;
    // Sent as the device's "settings" member as it is, in place of the text made
    // from the members above; lets a test send settings the app must refuse.
    std::optional<nlohmann::ordered_json> rawSettings;

    // With the credential that make-volume writes for the key.
    static CloudDevice paired(std::string key, std::uint64_t account);
    static CloudDevice unpaired(std::string key);
};

// An entry of the map or weather-map catalogue.
struct CloudMap {
    std::string key;
    std::string name;
    RemoteFile file;
    double west = 6.0, south = 45.0, east = 11.0, north = 48.0;
};

// A user of the NOTAM provider, found by the NOTAM integration's username.
struct NotamUser {
    std::string username;
    std::string userid;
    std::string download = "proceed";
    std::string expires;  // ISO-8601; empty: a day after each request
    RemoteFile file;
};

// What the cloud service and the NOTAM provider hold. Tests change it through
// CloudState::update; the servers read a snapshot on every request.
struct CloudContent {
    std::vector<CloudAccount> accounts;
    std::vector<CloudDevice> devices;
    std::vector<CloudMap> maps;
    std::vector<CloudMap> weatherMaps;
    std::vector<NotamUser> notamUsers;
    // The account signed in to the web front end, to which the pairing page pairs
    // a device; absent: the first account.
    std::optional<std::uint64_t> browserAccount;
    // A pairing request pairs the device at once, as if its page had been opened.
    bool autoPair = false;

    const CloudAccount* account(std::uint64_t id) const;
    const CloudDevice* device(const std::string& key) const;
    CloudDevice* device(const std::string& key);
    const NotamUser* notamUser(const std::string& username) const;

    // One account with both integrations, three collections, maps and weather maps,
    // and a NOTAM user; no device (every device starts unpaired).
    static CloudContent defaults();
};

}  // namespace quenmar::sim
