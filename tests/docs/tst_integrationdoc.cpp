// docs/integration.md against the code: its tables of the root object's methods
// and properties must be the built plug-in's meta-object, and its table of the
// host members the plug-in uses must be what the example host declares.
#include "jsonrpcclient.h"
#include "mapobjects.h"

#include "host/hostapi.h"

#include <QFile>
#include <QGraphicsRectItem>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPluginLoader>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// The rows of the table that follows "<!-- contract: NAME -->", each a list of cells.
QList<QStringList> contractTable(const QString &name)
{
    // INTEGRATION_DOC is a build definition holding the guide's path. A guide that cannot be
    // opened, or that lacks the marker, gives an empty list, which the callers see as a table
    // without rows.
    QFile file(QStringLiteral(INTEGRATION_DOC));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // The marker must be a whole line with nothing before or after it, since indexOf() compares
    // complete lines.
    int i = lines.indexOf(QStringLiteral("<!-- contract: %1 -->").arg(name));
    if (i < 0)
        return {};
    QList<QStringList> rows;
    for (i += 3; i < lines.size() && lines[i].startsWith(QLatin1Char('|')); ++i) {
        QStringList cells = lines[i].split(QLatin1Char('|'));
        // Splitting "| a | b |" gives an empty piece at each end around " a " and " b ", so the
        // outer two are dropped. A row therefore needs its closing bar, and a cell cannot contain
        // one.
        cells = cells.mid(1, cells.size() - 2);
        for (QString &cell : cells)
            cell = cell.trimmed();
        rows.append(cells);
    }
    return rows;
}

// The first `code` of a cell.
QString code(const QString &cell)
{
    // Without a match captured(1) is empty, so a cell with no code in backticks yields an empty
    // string.
    return QRegularExpression(QStringLiteral("`([^`]+)`")).match(cell).captured(1);
}

// "bool loadSensorTsData(QString ts_file_name)", as the guide writes a member.
QString signature(const QMetaMethod &method)
{
    QStringList parameters;
    for (int i = 0; i < method.parameterCount(); ++i) {
        // The name is empty where the declaration leaves the parameter unnamed; then only the type
        // is written, without a trailing space. Types appear as moc normalises them, so a const
        // QString & reads QString.
        const QByteArray name = method.parameterNames().at(i);
        parameters.append(
            QString::fromLatin1(method.parameterTypes().at(i) + (name.isEmpty() ? "" : " " + name)));
    }
    return QStringLiteral("%1 %2(%3)")
        .arg(QLatin1String(method.typeName()), QLatin1String(method.name()),
            parameters.join(QStringLiteral(", ")));
}

// Two kinds are enough for the host-members table: public slots count as "invokable" beside the
// Q_INVOKABLE methods.
QString kindOf(const QMetaMethod &method)
{
    return method.methodType() == QMetaMethod::Signal ? QStringLiteral("signal")
                                                      : QStringLiteral("invokable");
}

// Keyed by the class names the guide's host-members table uses. A class added here is checked in
// both directions, so its public methods and signals need rows in the guide.
const QHash<QString, const QMetaObject *> &exampleClasses()
{
    static const QHash<QString, const QMetaObject *> classes {
        {QStringLiteral("MapView"), &MapView::staticMetaObject},
        {QStringLiteral("MapScene"), &MapScene::staticMetaObject},
        {QStringLiteral("MapLayer"), &MapLayer::staticMetaObject},
        {QStringLiteral("NetworkPlugin"), &NetworkPlugin::staticMetaObject},
        {QStringLiteral("JsonRpcObject"), &JsonRpcObject::staticMetaObject},
        {QStringLiteral("JsonRpcResponse"), &JsonRpcResponse::staticMetaObject},
    };
    return classes;
}

} // namespace

// Qt Test runs initTestCase() first and skips the other tests if it fails, so they can use m_root
// without checking it.
class tst_IntegrationDoc : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rootMethodsAreTheMetaObjects();
    void rootPropertiesAreTheMetaObjects();
    void hostMembersAreTheExampleHosts();
    void exampleHostTakesThePluginsCalls();

private:
    // Never unloaded here, so the library, and with it the meta-object behind m_root, stays in
    // memory for all tests.
    QPluginLoader m_loader;
    const QMetaObject *m_root = nullptr;
};

void tst_IntegrationDoc::initTestCase()
{
    m_loader.setFileName(QStringLiteral(RADAR_PLUGIN_FILE));
    QObject *root = m_loader.instance();
    // instance() returns null when the library cannot be loaded, and errorString() then tells why.
    QVERIFY2(root, qPrintable(m_loader.errorString()));
    m_root = root->metaObject();
}

void tst_IntegrationDoc::rootMethodsAreTheMetaObjects()
{
    QStringList documented;
    for (const QStringList &row : contractTable(QStringLiteral("root-methods")))
        documented.append(code(row.value(0)));
    QStringList invokable;
    // Starting at methodOffset() leaves out what the root object inherits, such as QObject's
    // deleteLater().
    for (int i = m_root->methodOffset(); i < m_root->methodCount(); ++i) {
        const QMetaMethod method = m_root->method(i);
        // QMetaMethod::Method covers Q_INVOKABLE methods only, so signals and slots are not
        // expected in this table.
        if (method.access() == QMetaMethod::Public && method.methodType() == QMetaMethod::Method)
            invokable.append(signature(method));
    }
    // Without this check an empty meta-object and a missing table would compare equal and pass.
    QVERIFY(!invokable.isEmpty());
    // Both are lists, so the guide must give the methods in the order of their declaration, too.
    QCOMPARE(documented, invokable);
}

void tst_IntegrationDoc::rootPropertiesAreTheMetaObjects()
{
    QStringList documented;
    // Name and type are taken from their backticks, the access as plain text: `x`, `int` and
    // read-only become "x int read-only".
    for (const QStringList &row : contractTable(QStringLiteral("root-properties")))
        documented.append(
            QStringList {code(row.value(0)), code(row.value(1)), row.value(2)}.join(QLatin1Char(' ')));
    QStringList properties;
    for (int i = m_root->propertyOffset(); i < m_root->propertyCount(); ++i) {
        const QMetaProperty property = m_root->property(i);
        properties.append(
            QStringLiteral("%1 %2 %3")
                .arg(QLatin1String(property.name()), QLatin1String(property.typeName()),
                    property.isWritable() ? QStringLiteral("read-write") : QStringLiteral("read-only")));
    }
    QVERIFY(!properties.isEmpty());
    QCOMPARE(documented, properties);
}

void tst_IntegrationDoc::hostMembersAreTheExampleHosts()
{
    // Sets, unlike the root object's tables: the order of the rows is free here and a repeated row
    // counts once.
    QSet<QString> documented;
    for (const QStringList &row : contractTable(QStringLiteral("host-members"))) {
        const QString className = code(row.value(1));
        if (className.isEmpty())
            continue; // a member of Qt's own classes
        // Has to come before the lookups: value() gives a null pointer for an unknown class, and
        // the next step would call className() on it.
        QVERIFY2(exampleClasses().contains(className), qPrintable(className));
        const QString kind = row.value(2);
        // Such a row documents the name that the meta-object reports, not a member. It is compared
        // at once and kept out of the set, where it would show up as undeclared.
        if (kind == QLatin1String("class name")) {
            QCOMPARE(QLatin1String(exampleClasses().value(className)->className()), code(row.value(3)));
            continue;
        }
        documented.insert(QStringLiteral("%1 %2 %3").arg(className, kind, code(row.value(3))));
    }
    QSet<QString> declared;
    for (auto it = exampleClasses().cbegin(); it != exampleClasses().cend(); ++it) {
        const QMetaObject *meta = it.value();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            // Protected and private slots are not part of the contract, so the guide need not list
            // them.
            if (method.access() == QMetaMethod::Public || method.methodType() == QMetaMethod::Signal)
                declared.insert(QStringLiteral("%1 %2 %3").arg(it.key(), kindOf(method), signature(method)));
        }
    }
    QVERIFY(!declared.isEmpty());
    // subtract() changes the set it is called on, so each difference works on a copy; both
    // originals are needed for the two directions.
    const QStringList undocumented = QSet<QString>(declared).subtract(documented).values();
    const QStringList undeclared = QSet<QString>(documented).subtract(declared).values();
    QVERIFY2(undocumented.isEmpty(),
        qPrintable(QStringLiteral("not in the guide: ") + undocumented.join(QStringLiteral("; "))));
    QVERIFY2(undeclared.isEmpty(),
        qPrintable(QStringLiteral("not in the example: ") + undeclared.join(QStringLiteral("; "))));
}

// The example host, and so the table it is held against, takes every call the plug-in makes
// through host/hostapi.h.
void tst_IntegrationDoc::exampleHostTakesThePluginsCalls()
{
    MapScene scene;
    MapView view(&scene);
    // A connection by signature string returns false when the sender lacks the signal. The slot
    // only serves as a receiver: update() takes no arguments and so fits a signal with any
    // parameters.
    QVERIFY(QObject::connect(&view, Host::View::zoomChangedSignal(), &view, SLOT(update())));
    QGraphicsObject *layer = nullptr;
    QVERIFY(Host::Scene::addLayer(&scene, QStringLiteral("Radars"), &layer));
    QVERIFY(layer);
    QVERIFY(QObject::connect(layer, Host::Layer::visibleChangedSignal(), &view, SLOT(update())));
    QGraphicsRectItem item;
    QVERIFY(Host::Layer::addItem(layer, &item));
    QCOMPARE(item.parentItem(), layer);
    // A graphics item deletes its children, and this one lives on the stack, so it is taken off
    // the layer again.
    item.setParentItem(nullptr);

    JsonRpcObject client(QUrl(QStringLiteral("ws://127.0.0.1:1")));
    QVERIFY(client.inherits(Host::Rpc::className));
    QVERIFY(QObject::connect(&client, Host::Rpc::connectedSignal(), &view, SLOT(update())));
    QVERIFY(QObject::connect(&client, Host::Rpc::notificationSignal(), &view, SLOT(update())));
    // Starts with the opposite of the expected answer, so the check below proves that the call
    // wrote its result. The reply, the answer map and the detector further down are preset for the
    // same reason.
    bool connected = true;
    QVERIFY(Host::Rpc::isConnected(&client, &connected));
    QVERIFY(!connected);
    QObject *reply = &client;
    // The return value tells that the host took the call, not that a command went out: it is true
    // here although the reply comes back null.
    QVERIFY(Host::Rpc::postCommand(&client, QStringLiteral("sensorsList"), QVariant(), &reply));
    QCOMPARE(reply, nullptr); // not connected
    QVERIFY(Host::Rpc::subscribe(&client, {QStringLiteral("objects")}));
    QVERIFY(Host::Rpc::unsubscribe(&client, {QStringLiteral("objects")}));

    JsonRpcResponse response;
    QVERIFY(QObject::connect(&response, Host::Reply::finishedSignal(), &view, SLOT(update())));
    QVariantMap answer {{QStringLiteral("stale"), true}};
    QVERIFY(Host::Reply::answer(&response, &answer));
    QVERIFY(answer.isEmpty());

    NetworkPlugin network;
    QVERIFY(QObject::connect(&network, Host::Network::networksUnloadedSignal(), &view, SLOT(update())));
    QGraphicsItem *detector = &item;
    // No network is loaded, so the lookup succeeds as a call but finds nothing and must reset the
    // pointer to null.
    QVERIFY(Host::Network::findItemByName(&network, QStringLiteral("smsensA7z1"), &detector));
    QCOMPARE(detector, nullptr);
    QVERIFY(Host::Network::pulseItem(&network, &item, Qt::green, 1000));
}

// The tests create a view, which is a widget and needs the full application object that this macro
// sets up.
QTEST_MAIN(tst_IntegrationDoc)
#include "tst_integrationdoc.moc"
