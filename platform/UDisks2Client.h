#pragma once

#include "platform/UDisks2Tree.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>

class QDBusMessage;

// The UDisks2 service on the system bus: a copy of its objects, kept current through its change signals
// (InterfacesAdded, InterfacesRemoved, PropertiesChanged), and the calls the program makes on it.
class UDisks2Client : public QObject {
    Q_OBJECT
public:
    // The answer of one call: the object path or mount point it returned, or the D-Bus error.
    struct Reply {
        bool ok = false;
        QString value;
        QString errorName;
        QString error;
    };

    explicit UDisks2Client(QDBusConnection connection = QDBusConnection::systemBus(), QObject* parent = nullptr);

    /// Reads every object afresh; false (and an empty tree) when the service is not on the bus.
    bool refresh();
    /// Whether the last refresh reached the service.
    bool available() const { return m_available; }
    const UDisks2Tree& tree() const { return m_tree; }
    /// Called after each change signal has been applied to the tree.
    void setChangeHandler(std::function<void()> handler) { m_changed = std::move(handler); }

    Reply mount(const QString& block);
    /// The service's Mount of the block alone, without following it in the tree: it touches nothing of this
    /// object's but its connection, so a drive's worker may call it; mounted() follows on the window's thread.
    Reply requestMount(const QString& block) const;
    /// The tree follows a mount that requestMount() made.
    void mounted(const QString& block, const QString& mountPoint) { setMountPoint(block, mountPoint); }
    Reply unmount(const QString& block);
    /// Attaches the open file fd as a loop device; the reply's value is the loop block's object path.
    Reply loopSetup(int fd, bool readOnly);
    Reply loopDelete(const QString& block);
    /// Waits, taking the service's signals as they come, until the block has a file system interface or
    /// timeoutMs has passed; whether it has one.
    bool waitForFilesystem(const QString& block, int timeoutMs);

    /// The tree of a GetManagedObjects reply or the interfaces of an InterfacesAdded signal, from the message
    /// argument that holds them, with byte strings and object paths as the tree keeps them.
    static UDisks2Tree readTree(const QVariant& argument);
    static UDisks2Interfaces readInterfaces(const QVariant& argument);

private slots:
    void serviceSignal(const QDBusMessage& message);

private:
    Reply call(const QString& path, const QString& interface, const QString& method, const QVariantList& arguments,
               int timeoutMs) const;
    void setMountPoint(const QString& block, const QString& mountPoint);

    QDBusConnection m_connection;
    UDisks2Tree m_tree;
    bool m_available = false;
    std::function<void()> m_changed;
};
