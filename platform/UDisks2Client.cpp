/*
 * Keeps a local tree of the disk service's objects, interfaces and properties, and sends blocking
 * D-Bus calls to it. A successful refresh() fills the tree and turns signal handling on; from then
 * on serviceSignal() edits the tree in place and runs the change handler. Full reads and signals
 * pass through the same readers, so a value has the same form however it came. Successful mounts
 * and unmounts are written into the tree directly, while loop devices enter and leave it only
 * through signals, which need a running event loop.
 */
#include "platform/UDisks2Client.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>

#include <utility>

namespace {

const QString objectManagerInterface = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Reading the tree is quick; a service that has to be started on first use gets a few seconds.
constexpr int readTimeoutMs = 10'000;
// Mounting may wait for the user to answer an authentication dialog.
constexpr int userTimeoutMs = 120'000;

// A property value as the tree keeps it: object paths as text, lists of byte strings as QByteArrayList.
QVariant plainValue(const QVariant& value)
{
    // QtDBus unpacks simple types by itself and leaves compound ones as a QDBusArgument, so only
    // object paths and such arguments need converting here; anything else passes through
    // unchanged.
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        // The signature is checked before reading, since an argument must be extracted as the type
        // it holds.
        if (argument.currentSignature() == QLatin1String("aay")) {
            QByteArrayList list;
            argument >> list;
            return QVariant::fromValue(list);
        }
        if (argument.currentSignature() == QLatin1String("ao")) {
            QList<QDBusObjectPath> paths;
            argument >> paths;
            QStringList texts;
            for (const QDBusObjectPath& path : std::as_const(paths))
                texts.append(path.path());
            return texts;
        }
        // Other compound values (Configuration and the like) are not read.
        return {};
    }
    return value;
}

// Expects argument to stand at the start of a name-to-variant map and leaves it just after that
// map, so it can be used in the middle of a larger structure. A property whose type plainValue()
// does not read keeps its name in the result, with an invalid QVariant as its value.
QVariantMap readProperties(const QDBusArgument& argument)
{
    QVariantMap properties;
    argument.beginMap();
    while (!argument.atEnd()) {
        QString name;
        QDBusVariant value;
        argument.beginMapEntry();
        argument >> name >> value;
        argument.endMapEntry();
        properties.insert(name, plainValue(value.variant()));
    }
    argument.endMap();
    return properties;
}

UDisks2Interfaces readInterfaceMap(const QDBusArgument& argument)
{
    UDisks2Interfaces interfaces;
    argument.beginMap();
    while (!argument.atEnd()) {
        QString name;
        argument.beginMapEntry();
        argument >> name;
        // The inner map is the value of the entry still open, so it is read from the same
        // argument, which moves on past it; only then can the entry be closed.
        interfaces.insert(name, readProperties(argument));
        argument.endMapEntry();
    }
    argument.endMap();
    return interfaces;
}

// Anything other than a compound argument gives an empty QDBusArgument, whose current type is not
// MapType. The type checks in the callers therefore also cover arguments of the wrong kind, and
// must come before beginMap().
QDBusArgument argumentOf(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<QDBusArgument>() ? value.value<QDBusArgument>() : QDBusArgument();
}

// The slash keeps out siblings that merely begin with the same text: with a root of /a/b, /a/b/c
// passes but /a/bc and /a/b itself do not.
bool isUnder(const QString& path)
{
    return path.startsWith(UDisks2::rootPath + QLatin1Char('/'));
}

} // namespace

// One slot takes all three signals as a raw QDBusMessage, because it needs the member name and the
// sending object's path as well as the arguments. Without a bus connection nothing is subscribed,
// and refresh() returns false.
UDisks2Client::UDisks2Client(QDBusConnection connection, QObject* parent)
    : QObject(parent), m_connection(std::move(connection))
{
    if (!m_connection.isConnected())
        return;
    // Subscribed before the first read, so that no change falls between the read and the signals.
    m_connection.connect(UDisks2::service, UDisks2::rootPath, objectManagerInterface, QStringLiteral("InterfacesAdded"),
                         this, SLOT(serviceSignal(QDBusMessage)));
    m_connection.connect(UDisks2::service, UDisks2::rootPath, objectManagerInterface,
                         QStringLiteral("InterfacesRemoved"), this, SLOT(serviceSignal(QDBusMessage)));
    // Every object of the service sends its own; an empty path matches them all.
    m_connection.connect(UDisks2::service, QString(), propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                         SLOT(serviceSignal(QDBusMessage)));
}

bool UDisks2Client::refresh()
{
    // Cleared before anything can fail, so no stale objects outlive a failed read; m_available
    // stays false then, which makes serviceSignal() ignore signals until a later refresh succeeds.
    m_tree.clear();
    m_available = false;
    if (!m_connection.isConnected())
        return false;
    const QDBusMessage request = QDBusMessage::createMethodCall(
        UDisks2::service, UDisks2::rootPath, objectManagerInterface, QStringLiteral("GetManagedObjects"));
    const QDBusMessage reply = m_connection.call(request, QDBus::Block, readTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    m_tree = readTree(reply.arguments().constFirst());
    m_available = true;
    return true;
}

UDisks2Tree UDisks2Client::readTree(const QVariant& value)
{
    UDisks2Tree tree;
    const QDBusArgument argument = argumentOf(value);
    if (argument.currentType() != QDBusArgument::MapType)
        return tree;
    argument.beginMap();
    while (!argument.atEnd()) {
        QDBusObjectPath path;
        argument.beginMapEntry();
        argument >> path;
        tree.insert(path.path(), readInterfaceMap(argument));
        argument.endMapEntry();
    }
    argument.endMap();
    return tree;
}

UDisks2Interfaces UDisks2Client::readInterfaces(const QVariant& value)
{
    const QDBusArgument argument = argumentOf(value);
    if (argument.currentType() != QDBusArgument::MapType)
        return {};
    return readInterfaceMap(argument);
}

void UDisks2Client::serviceSignal(const QDBusMessage& message)
{
    // Without a full read there is no tree to apply changes to.
    if (!m_available)
        return;
    const QVariantList arguments = message.arguments();
    const QString member = message.member();
    if (member == QLatin1String("InterfacesAdded") && arguments.size() >= 2) {
        const QString path = arguments.at(0).value<QDBusObjectPath>().path();
        const UDisks2Interfaces added = readInterfaces(arguments.at(1));
        // Creates the object if it is new. Interfaces it already has stay unless the signal names
        // them, in which case they are replaced whole, so a signal that repeats what the read
        // already brought does no harm.
        UDisks2Interfaces& object = m_tree[path];
        for (auto it = added.cbegin(); it != added.cend(); ++it)
            object.insert(it.key(), it.value());
    } else if (member == QLatin1String("InterfacesRemoved") && arguments.size() >= 2) {
        const QString path = arguments.at(0).value<QDBusObjectPath>().path();
        const auto object = m_tree.find(path);
        if (object != m_tree.end()) {
            const QStringList removed = arguments.at(1).toStringList();
            for (const QString& interface : removed)
                object->remove(interface);
            // An object lives as long as its last interface: losing one of two keeps it in the
            // tree, losing both removes it.
            if (object->isEmpty())
                m_tree.erase(object);
        }
    } else if (member == QLatin1String("PropertiesChanged") && arguments.size() >= 2 && isUnder(message.path())) {
        const QString interface = arguments.at(0).toString();
        const auto object = m_tree.find(message.path());
        // Properties of an interface not (yet) announced are not taken: InterfacesAdded brings them whole.
        if (object == m_tree.end() || !object->contains(interface))
            return;
        // Only the properties named in the signal are overwritten; the others keep their values.
        QVariantMap& properties = (*object)[interface];
        const QDBusArgument changed = argumentOf(arguments.at(1));
        if (changed.currentType() == QDBusArgument::MapType) {
            const QVariantMap values = readProperties(changed);
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                properties.insert(it.key(), it.value());
        }
        if (arguments.size() >= 3) {
            // Invalidated properties are not sent; the service sends none of those for the ones read here.
            const QStringList invalidated = arguments.at(2).toStringList();
            for (const QString& name : invalidated)
                properties.remove(name);
        }
    } else {
        // Signals that change nothing here, by another name or with too few arguments, end without
        // running the handler.
        return;
    }
    if (m_changed)
        m_changed();
}

// Blocks the calling thread until the answer or the timeout; a timeout comes back as an error
// reply like any other. A successful call that returns nothing, such as Unmount, gives ok with an
// empty value, so callers must test ok and not value.
UDisks2Client::Reply UDisks2Client::call(const QString& path, const QString& interface, const QString& method,
                                         const QVariantList& arguments, int timeoutMs) const
{
    Reply result;
    QDBusMessage request = QDBusMessage::createMethodCall(UDisks2::service, path, interface, method);
    request.setArguments(arguments);
    // Let the service ask for the user's password where its policy wants one.
    request.setInteractiveAuthorizationAllowed(true);
    const QDBusMessage reply = m_connection.call(request, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        result.errorName = reply.errorName();
        result.error = reply.errorMessage();
        return result;
    }
    result.ok = true;
    if (!reply.arguments().isEmpty()) {
        const QVariant first = reply.arguments().constFirst();
        result.value = first.metaType() == QMetaType::fromType<QDBusObjectPath>()
                           ? first.value<QDBusObjectPath>().path()
                           : first.toString();
    }
    return result;
}

// Does nothing for a block that is not in the tree or has no file system interface. The change
// handler is not run from here; it runs when the service's own signal arrives.
void UDisks2Client::setMountPoint(const QString& block, const QString& mountPoint)
{
    const auto object = m_tree.find(block);
    if (object == m_tree.end() || !object->contains(UDisks2::filesystemInterface))
        return;
    // An empty mount point stores an empty list, meaning not mounted. Otherwise the path is stored
    // as the service sends it, a byte string with a closing NUL, so readers of the tree meet one
    // form only.
    QByteArrayList points;
    if (!mountPoint.isEmpty())
        points.append(mountPoint.toLocal8Bit() + '\0');
    (*object)[UDisks2::filesystemInterface].insert(QStringLiteral("MountPoints"), QVariant::fromValue(points));
}

UDisks2Client::Reply UDisks2Client::mount(const QString& block)
{
    Reply reply = call(block, UDisks2::filesystemInterface, QStringLiteral("Mount"), {QVariantMap()}, userTimeoutMs);
    // The tree follows at once; the service's signal saying the same may come later.
    if (reply.ok)
        setMountPoint(block, reply.value);
    return reply;
}

UDisks2Client::Reply UDisks2Client::requestMount(const QString& block) const
{
    return call(block, UDisks2::filesystemInterface, QStringLiteral("Mount"), {QVariantMap()}, userTimeoutMs);
}

UDisks2Client::Reply UDisks2Client::unmount(const QString& block)
{
    Reply reply = call(block, UDisks2::filesystemInterface, QStringLiteral("Unmount"), {QVariantMap()}, userTimeoutMs);
    if (reply.ok)
        setMountPoint(block, QString());
    return reply;
}

// The descriptor object holds its own duplicate of fd, so the caller still owns fd and closes it.
// The new block is not in the tree when this returns; its interfaces come by signal, which
// waitForFilesystem() can wait for.
UDisks2Client::Reply UDisks2Client::loopSetup(int fd, bool readOnly)
{
    QVariantMap options;
    if (readOnly)
        options.insert(QStringLiteral("read-only"), true);
    return call(UDisks2::managerPath, UDisks2::managerInterface, QStringLiteral("LoopSetup"),
                {QVariant::fromValue(QDBusUnixFileDescriptor(fd)), options}, userTimeoutMs);
}

UDisks2Client::Reply UDisks2Client::loopDelete(const QString& block)
{
    return call(block, UDisks2::loopInterface, QStringLiteral("Delete"), {QVariantMap()}, userTimeoutMs);
}

bool UDisks2Client::waitForFilesystem(const QString& block, int timeoutMs)
{
    // Looks the block up by value, so asking about one that is not yet known adds no empty object
    // to the tree.
    auto ready = [this, &block] { return m_tree.value(block).contains(UDisks2::filesystemInterface); };
    if (ready())
        return true;
    // Signals reach serviceSignal() through this nested loop, so a successful refresh() must have
    // come first. Say the block is announced without a file system and gains one later: the first
    // signal leaves the loop running, the second ends it.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The program hears of the changes once the caller is done; nothing runs in its windows meanwhile.
    const std::function<void()> handler = std::exchange(m_changed, [&] {
        if (ready())
            loop.quit();
    });
    deadline.start(timeoutMs);
    // The user's input waits until the service has answered.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The temporary handler refers to locals of this function, so it must be replaced before
    // returning.
    m_changed = handler;
    return ready();
}
