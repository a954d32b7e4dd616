#pragma once

#include <QObject>

#include <memory>

namespace pixmoth {

class MirrorServer;
class RecordingsLibrary;
class StudioLink;

// The application record: creates the long-lived objects in their order, links them and
// starts the local service. Owns them for the life of the process.
class PixmothMirrorApp {
public:
    PixmothMirrorApp();
    ~PixmothMirrorApp();

    RecordingsLibrary* library() const { return m_library.get(); }
    StudioLink* studio() const { return m_studio.get(); }
    MirrorServer* server() const { return m_server.get(); }

private:
    std::unique_ptr<RecordingsLibrary> m_library;
    std::unique_ptr<StudioLink> m_studio;
    std::unique_ptr<MirrorServer> m_server;
};

}  // namespace pixmoth
