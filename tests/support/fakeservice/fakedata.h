#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace OxvelTest {

// A download the fake service serves.
struct FakeFile
{
    FakeFile() = default;
    FakeFile(QByteArray content, QByteArray contentType = "application/octet-stream", bool chunked = false,
             int chunkDelayMs = 0, int chunkSize = 16 * 1024)
        : content(std::move(content))
        , contentType(std::move(contentType))
        , chunked(chunked)
        , chunkDelayMs(chunkDelayMs)
        , chunkSize(chunkSize)
    {
    }

    QByteArray content;
    QByteArray contentType = "application/octet-stream";
    // Sent with "Transfer-Encoding: chunked" and no Content-Length.
    bool chunked = false;
    // Sent in pieces of chunkSize bytes with this pause between them (a slow download).
    int chunkDelayMs = 0;
    int chunkSize = 16 * 1024;
};

// What the REST operations answer. Every member is plain JSON a test may edit; a text in it
// may hold "{baseUrl}", which the service replaces by its own base URL when it answers.
struct FakeData
{
    // GET /v2/me answers endUser when signedInAsEndUser, otherwise technician.
    QJsonObject technician;
    QJsonObject endUser;
    bool signedInAsEndUser = false;

    // GET /v2/organizations (paged by "pageSize"/"after" on the "id").
    QJsonArray organizations;
    // GET /v2/devices-detailed and /v2/devices/search; every device has "id" and "organizationId".
    QJsonArray devices;
    // GET /v2/components: one member per component code.
    QJsonObject components;
    // GET /v2/device/{id}/remoting/options: per device id, else defaultRemotingOptions.
    QHash<int, QJsonArray> remotingOptions;
    QJsonArray defaultRemotingOptions;
    // GET /v2/device/{id}/scripting/options.
    QJsonObject scriptingOptions;
    // Downloads served at these paths (the update packages the components point at).
    QHash<QByteArray, FakeFile> files;

    // The device with this id, or an empty object.
    QJsonObject device(int id) const;

    // A small realistic set: three organizations, nine devices (two of them without an agent),
    // a technician (id 12) and an end user (id 57, devices 101 and 102), the two desktop
    // components with a package under /files/, remote-access and scripting options.
    static FakeData demo();
    // organizations x devicesPerOrganization realistic devices (every key a device reply
    // carries plus "os", "system" and "lastLoggedInUser", some of the latter null);
    // the same seed gives the same data.
    static FakeData generated(int organizations, int devicesPerOrganization, quint32 seed = 1);
};

// Whether a node class belongs to a device with an agent (what the filter "type=AGENT" keeps).
bool isAgentClass(const QString &nodeClass);
// size bytes of a fixed, recognisable pattern (download fixtures).
QByteArray sampleContent(int size);

// One generated device (as in FakeData::generated), id and organization given.
QJsonObject generateDevice(int id, int organizationId, quint32 seed = 1);
// The body of a devices-detailed reply for FakeData::generated(organizations, devicesPerOrganization):
// a compact JSON array of every device (for benchmarks of the parser).
QByteArray generatedDevicesDetailedJson(int organizations, int devicesPerOrganization, quint32 seed = 1);

} // namespace OxvelTest
